// What the batch command prints: the live line on a terminal, a line per document
// elsewhere, failures only when quiet, and the totals.

#include "batch/BatchProgress.h"

#include <QTest>

#include <cstdio>

namespace {

QByteArray contentOf(std::FILE* stream)
{
    std::fflush(stream);
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        bytes.append(buffer, qsizetype(n));
    return bytes;
}

DocumentResult converted(const QString& source, int pages)
{
    DocumentResult result{source, DocumentResult::Status::Converted, {}, 0.5, {}};
    for (int k = 1; k <= pages; ++k)
        result.outputs << QStringLiteral("/out/p_%1.gif").arg(k);
    return result;
}

struct Streams {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ~Streams()
    {
        std::fclose(out);
        std::fclose(err);
    }
};

} // namespace

class TestBatchProgress : public QObject {
    Q_OBJECT
private slots:
    // One line, drawn again only when something changed and never within 100 ms, and
    // cleared before a failure or the totals are printed.
    void terminalLine()
    {
        Streams s;
        qint64 now = 0;
        BatchProgress progress(s.out, s.err, true, false, 2, [&now] { return now; });
        progress.started("/docs/first.docx");
        progress.tick();
        progress.tick(); // nothing changed
        QByteArray out = contentOf(s.out);
        QCOMPARE(out.count("\r\033[K["), 1);
        QVERIFY(out.contains("0/2 documents, 0 pages"));
        QVERIFY(out.endsWith("first.docx"));

        now = 1900;
        progress.finished(converted("/docs/first.docx", 3));
        progress.tick();
        QCOMPARE(contentOf(s.out).count("\r\033[K["), 2);
        now = 1999;
        progress.started("/docs/second.docx");
        progress.tick(); // changed, but within 100 ms of the last line
        QCOMPARE(contentOf(s.out).count("\r\033[K["), 2);
        now = 2000;
        progress.tick();
        out = contentOf(s.out);
        QCOMPARE(out.count("\r\033[K["), 3);
        QVERIFY(out.contains("1/2 documents, 3 pages, 0.5 documents/s, 0:02 left  sec"));
        // Cut to the width of the terminal (80 columns when it cannot be asked), never wrapped.
        for (const QByteArray& line : out.split('\r'))
            QVERIFY2(line.size() <= 3 + 79, line.constData());

        progress.finished({"/docs/second.docx", DocumentResult::Status::Failed, {}, 0, "no such file or folder"});
        QVERIFY(contentOf(s.out).endsWith("\r\033[K")); // cleared before the failure went out
        QCOMPARE(contentOf(s.err), QByteArray("vellumcast-batch: /docs/second.docx: not converted: no such file or folder\n"));
        now = 2500;
        progress.summary();
        out = contentOf(s.out);
        QVERIFY(out.endsWith("1 converted, 0 up to date, 1 failed, 0 refused; 3 pages in 2.5 s\n"));
        QVERIFY(!out.contains("converted: /docs/first.docx")); // no per-document lines on a terminal
    }

    void linePerDocumentElsewhere()
    {
        Streams s;
        BatchProgress progress(s.out, s.err, false, false, 3);
        progress.started("/docs/a.docx");
        progress.tick();
        progress.finished(converted("/docs/a.docx", 1));
        progress.finished({"/docs/b.docx", DocumentResult::Status::UpToDate, {"/out/b_1.gif", "/out/b_2.gif"}, 0, {}});
        progress.finished({"/docs/c.docx", DocumentResult::Status::Refused, {}, 0, "its pages would replace those of /docs/a.docx"});
        progress.summary();
        QCOMPARE(QString::fromUtf8(contentOf(s.out)).section('\n', 0, 1),
                 QString("converted: /docs/a.docx (1 page)\nup-to-date: /docs/b.docx (2 pages)"));
        QVERIFY(!contentOf(s.out).contains('\033'));
        QCOMPARE(contentOf(s.err), QByteArray("vellumcast-batch: /docs/c.docx: refused: its pages would replace those of /docs/a.docx\n"));
        QCOMPARE(progress.failures(), 1);
    }

    void quietPrintsFailuresOnly()
    {
        Streams s;
        BatchProgress progress(s.out, s.err, true, true, 2);
        progress.started("/docs/a.docx");
        progress.tick();
        progress.finished(converted("/docs/a.docx", 1));
        progress.finished({"/docs/b.docx", DocumentResult::Status::Failed, {}, 0, "the document is password-protected"});
        progress.summary();
        QCOMPARE(contentOf(s.out), QByteArray());
        QCOMPARE(contentOf(s.err), QByteArray("vellumcast-batch: /docs/b.docx: not converted: the document is password-protected\n"));
    }

    void clockText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seconds") << qint64(7) << "0:07";
        QTest::newRow("minutes") << qint64(125) << "2:05";
        QTest::newRow("hours") << qint64(3 * 3600 + 62) << "3:01:02";
    }

    void clockText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(ClockText(seconds), expected);
    }
};

QTEST_GUILESS_MAIN(TestBatchProgress)
#include "test_batch_progress.moc"
