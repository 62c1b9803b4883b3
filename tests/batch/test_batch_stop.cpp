// The batch command stopped in the middle of a long document that it converts over an
// earlier complete set of its pages: the earlier set stays byte for byte, nothing of the new
// one is left beside it, and the report says so (failed, no outputs). The real converter
// tool and engine, with the test build of the engine service.

#include "tests/support/DocxBuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

constexpr int LongPages = 80;

// Every entry of a folder, hidden ones too, with a digest of its content.
QMap<QString, QByteArray> stateOf(const QString& folder)
{
    QMap<QString, QByteArray> state;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(entry.filePath());
        state.insert(entry.fileName(), file.open(QIODevice::ReadOnly)
                                           ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray("not a file"));
    }
    return state;
}

// The pages written so far into a staging folder in `out`.
int stagedPages(const QString& out)
{
    int pages = 0;
    for (const QString& staging : QDir(out).entryList({".vc-*"}, QDir::Dirs | QDir::Hidden))
        pages += int(QDir(out + '/' + staging).entryList(QDir::Files).size());
    return pages;
}

QJsonObject reportLine(const QString& report, const QString& source)
{
    QFile file(report);
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const QJsonObject object = QJsonDocument::fromJson(line).object(); object.value("source") == source)
                return object;
    return {};
}

} // namespace

class TestBatchStop : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void stopMidDocumentLeavesTheEarlierSet_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("written"); // staged pages before the stop
        QTest::newRow("SIGINT after the first page") << int(SIGINT) << 1;
        QTest::newRow("SIGTERM after half the pages") << int(SIGTERM) << LongPages / 2;
    }

    void stopMidDocumentLeavesTheEarlierSet()
    {
        QFETCH(int, signal);
        QFETCH(int, written);
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '-');
        const QString tree = dir_.filePath("tree-" + tag);
        const QString out = dir_.filePath("out-" + tag);
        QVERIFY(QDir().mkpath(tree));
        const QString document = tree + "/long.docx";
        QVERIFY(DocxBuilder().pages(LongPages).writeTo(document));
        QProcess earlier;
        earlier.start(VELLUMCAST_BATCH, {"-q", "-o", out, tree});
        QVERIFY(earlier.waitForFinished(300000));
        QCOMPARE(earlier.exitCode(), 0);
        const QMap<QString, QByteArray> before = stateOf(out);
        QCOMPARE(before.size(), LongPages);

        QVERIFY(DocxBuilder().pages(LongPages).text("The second version. ").writeTo(document));
        const QString report = out + ".jsonl";
        QProcess batch;
        batch.start(VELLUMCAST_BATCH, {"-q", "--report", report, "-o", out, tree});
        QVERIFY(batch.waitForStarted());
        while (batch.state() == QProcess::Running && stagedPages(out) < written)
            QThread::msleep(5);
        QCOMPARE(batch.state(), QProcess::Running);
        ::kill(pid_t(batch.processId()), signal);
        QVERIFY(batch.waitForFinished(120000));
        QCOMPARE(batch.exitCode(), 128 + signal);

        const QJsonObject line = reportLine(report, document);
        QCOMPARE(line.value("status").toString(), QString("failed"));
        QCOMPARE(line.value("outputs").toArray(), QJsonArray());
        QCOMPARE(line.value("cause").toString(), QString("the run was stopped before it was converted"));
        QCOMPARE(stateOf(out), before);
    }
};

QTEST_GUILESS_MAIN(TestBatchStop)
#include "test_batch_stop.moc"
