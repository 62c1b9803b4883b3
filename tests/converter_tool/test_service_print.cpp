// What the engine service prints for a converter tool reaches the tool's own private folder
// through the descriptor the tool sent, and nothing else: a tool stopped while the service
// prints its document (before LibreOffice prints it, or after, before the print is handed
// over) leaves nothing of the document anywhere under the temporary folder, and while a run
// goes every folder there is closed to others, and every file. The service is the test
// build: "vellumcast-test:slow." makes it wait before printing, "vellumcast-test:linger."
// after printing, "vellumcast-test:vanish." end without a word once it has handed over the
// first page, and it logs every document it takes. A tool served by the service loads
// nothing of the engine; one whose service went mid-document converts it alone.

#include "ToolRun.h"

#include "ServiceSocket.h"
#include "tests/support/DocxBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString temporaryFolder()
{
    return QDir(qEnvironmentVariable("TMPDIR")).canonicalPath();
}

// Every entry below `folder`, at any depth, hidden ones too.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

// Every entry below `folder` whose mode lets anyone but its owner in, with its mode.
QStringList openToOthers(const QString& folder)
{
    QStringList open;
    for (const QString& path : entriesBelow(folder)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 077) != 0)
            open << QStringLiteral("%1 %2").arg(st.st_mode & 07777, 0, 8).arg(path);
    }
    return open;
}

// Whatever below `folder` could be of a document: the converter's run folders, the service's
// folders for a document, and any document or print output.
QStringList documentTraces(const QString& folder)
{
    QStringList traces;
    for (const QString& path : entriesBelow(folder)) {
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith("vellumcast-run-") || name.startsWith("vellumcast-document-")
            || name.startsWith("vellumcast-print-") || name.endsWith(".pdf") || name.endsWith(".docx")
            || name.startsWith("source"))
            traces << path;
    }
    return traces;
}

// The bytes of every file in `folder`, by name.
QMap<QString, QByteArray> contents(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(folder + '/' + name);
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

} // namespace

class TestServicePrint : public QObject {
    Q_OBJECT

    QTemporaryDir work_{QDir::homePath() + "/service-print-XXXXXX"}; // outside the temporary folder
    QString log_;
    QString serviceFolder_;
    QProcess service_;

    QString document(const QString& word)
    {
        const QString path = work_.filePath(word + ".docx");
        if (!DocxBuilder().pages(2).text("vellumcast-test:" + word + ". A page.").writeTo(path))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QStringList served() const
    {
        QFile file(log_);
        QStringList words;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (const QList<QByteArray> f = line.split(' '); f.size() == 3)
                    words << QString::fromUtf8(f[2]);
        return words;
    }

    QProcessEnvironment toolEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(ServiceSocket::EnvironmentName, serviceFolder_ + "/socket");
        return environment;
    }

    // The service's folder for one document, once LibreOffice has printed into it.
    QString printedInService() const
    {
        QDirIterator it(serviceFolder_ + "/tmp", {"print.pdf"}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work_.isValid());
        log_ = work_.filePath("served.log");
        qputenv("VELLUMCAST_SERVICE_TEST_LOG", QFile::encodeName(log_));
    }

    // A fresh service for every case, in a folder as the window makes it.
    void init()
    {
        QFile::remove(log_);
        serviceFolder_ = temporaryFolder() + "/service-print";
        QDir(serviceFolder_).removeRecursively();
        QVERIFY(QDir().mkpath(serviceFolder_ + "/tmp"));
        QCOMPARE(::chmod(QFile::encodeName(serviceFolder_).constData(), 0700), 0);
        QCOMPARE(::chmod(QFile::encodeName(serviceFolder_ + "/tmp").constData(), 0700), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", serviceFolder_ + "/tmp");
        service_.setProcessEnvironment(environment);
        service_.start(VELLUMCAST_SERVICE_PATH, {serviceFolder_});
        QVERIFY(service_.waitForReadyRead(120000));
        QCOMPARE(service_.readLine().trimmed(), QByteArray("ready"));
    }

    void cleanup()
    {
        service_.closeWriteChannel();
        if (!service_.waitForFinished(60000))
            service_.kill();
        service_.waitForFinished();
        QDir(serviceFolder_).removeRecursively();
    }

    void stoppedToolLeavesNothingOfItsDocument_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("signal"); // 0: the tool's time limit
        QTest::newRow("SIGTERM before LibreOffice prints") << "slow" << int(SIGTERM);
        QTest::newRow("SIGINT once LibreOffice has printed") << "linger" << int(SIGINT);
        QTest::newRow("SIGHUP once LibreOffice has printed") << "linger" << int(SIGHUP);
        QTest::newRow("time limit before LibreOffice prints") << "slow" << 0;
    }

    void stoppedToolLeavesNothingOfItsDocument()
    {
        QFETCH(QString, word);
        QFETCH(int, signal);
        const QString out = work_.filePath("out-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(out));
        QProcessEnvironment environment = toolEnvironment();
        if (signal == 0)
            environment.insert("VELLUMCAST_TOOL_TIMEOUT", "2");
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(VELLUMCAST_TOOL_PATH, {document(word), out + "/page.gif"});
        QVERIFY(tool.waitForStarted());
        // The service has the document.
        while (served().isEmpty() && tool.state() == QProcess::Running)
            QThread::msleep(5);
        QCOMPARE(served(), QStringList{word});
        if (word == "linger")
            while (printedInService().isEmpty() && tool.state() == QProcess::Running)
                QThread::msleep(5);
        QCOMPARE(tool.state(), QProcess::Running);

        // Whatever exists now, the tool's and the service's, is closed to others.
        const QStringList open = openToOthers(temporaryFolder());
        QVERIFY2(open.isEmpty(), qPrintable(open.join(QLatin1Char('\n'))));

        if (signal != 0)
            ::kill(pid_t(tool.processId()), signal);
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 3);
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        if (signal != 0) {
            // The service finishes with the document after the tool has gone: its own folder
            // for the document goes once it is done with it.
            QTRY_VERIFY_WITH_TIMEOUT(QDir(serviceFolder_ + "/tmp").entryList({"vellumcast-print-*"}, QDir::Dirs).isEmpty(),
                                     120000);
            QCOMPARE(service_.state(), QProcess::Running);
        } else {
            // The time limit takes the service along, and its folder goes as the window removes
            // the folder of a service that has gone.
            QVERIFY(service_.waitForFinished(60000));
            QVERIFY(QDir(serviceFolder_).removeRecursively());
        }
        const QStringList traces = documentTraces(temporaryFolder());
        QVERIFY2(traces.isEmpty(), qPrintable(traces.join(QLatin1Char('\n'))));
    }

    // The service ends without a word in the middle of a document, after its first page:
    // the tool drops what came, converts the document alone, and its pages are the ones
    // the tool alone makes; nothing of the document stays anywhere.
    void serviceGoneMidDocumentLeavesItToTheTool()
    {
        const QString source = document("vanish");
        const QString alone = work_.filePath("vanish-alone");
        const QString madeThere = work_.filePath("vanish-served");
        QVERIFY(QDir().mkpath(alone));
        QVERIFY(QDir().mkpath(madeThere));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(ServiceSocket::EnvironmentName);
        const ToolRun byItself = ToolRun::run({source, alone + "/page.gif"}, environment);
        QVERIFY2(byItself.exitCode == 0, byItself.err.constData());

        const ToolRun run = ToolRun::run({source, madeThere + "/page.gif"}, toolEnvironment());
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(served(), QStringList{"vanish"});
        QVERIFY(service_.waitForFinished(60000));
        QCOMPARE(service_.exitStatus(), QProcess::CrashExit);
        const FolderState made = folderState(madeThere);
        QCOMPARE(made.keys(), QStringList({"page_1.gif", "page_2.gif"}));
        QCOMPARE(contents(madeThere), contents(alone));
        QVERIFY(QDir(serviceFolder_).removeRecursively()); // as the window does for a service gone
        const QStringList traces = documentTraces(temporaryFolder());
        QVERIFY2(traces.isEmpty(), qPrintable(traces.join(QLatin1Char('\n'))));
    }

    // What the tool's worker has mapped once its pages are in place: through the service
    // none of the engine, nor poppler, the palette search or LibreOffice; alone, the engine
    // from the tool's own folder.
    void servedToolLoadsNoEngine_data()
    {
        QTest::addColumn<bool>("throughService");
        QTest::newRow("through the service") << true;
        QTest::newRow("alone") << false;
    }

    void servedToolLoadsNoEngine()
    {
        QFETCH(bool, throughService);
        const QString out = work_.filePath(throughService ? "maps-served" : "maps-alone");
        QVERIFY(QDir().mkpath(out));
        QProcessEnvironment environment = toolEnvironment();
        if (!throughService)
            environment.remove(ServiceSocket::EnvironmentName);
        const QString maps = out + ".maps";
        environment.insert("VELLUMCAST_TOOL_TEST_MAPS", maps);
        const ToolRun run = ToolRun::runProgram(VELLUMCAST_TOOL_TEST_PATH, {document("plain"), out + "/page.gif"},
                                                environment);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(served(), throughService ? QStringList{"plain"} : QStringList());
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList({"page_1.gif", "page_2.gif"}));
        QFile file(maps);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QSet<QString> libraries;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const qsizetype slash = line.indexOf('/'); slash >= 0)
                libraries << QFileInfo(QString::fromUtf8(line.mid(slash))).fileName();
        QVERIFY(libraries.contains("Vellumcast-test.exe"));
        const QString engine = QFileInfo(VELLUMCAST_TOOL_TEST_PATH).absolutePath() + "/libvellumengine.so";
        QCOMPARE(libraries.contains("libvellumengine.so"), !throughService);
        for (const QString& name : libraries) {
            if (!throughService)
                break;
            QVERIFY2(!name.startsWith("libpoppler") && !name.startsWith("libimagequant") && !name.startsWith("libmergedlo")
                         && !name.startsWith("libzip") && !name.startsWith("libgsf"),
                     qPrintable(name));
        }
        if (!throughService) {
            QFile again(maps);
            QVERIFY(again.open(QIODevice::ReadOnly));
            QVERIFY(again.readAll().contains(QFile::encodeName(QFileInfo(engine).canonicalFilePath())));
        }
    }
};

QTEST_GUILESS_MAIN(TestServicePrint)
#include "test_service_print.moc"
