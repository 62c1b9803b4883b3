// What the batch command prints: the live line on a terminal, a line per document
// elsewhere, failures only when quiet, and the totals; names with their control characters
// escaped, on the terminal and in the report.

#include "batch/BatchProgress.h"
#include "batch/BatchReport.h"
#include "batch/EscapedText.h"
#include "platform/FileAttributes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <unistd.h>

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

    // The later name of a document given under two names is named, on a terminal too, but
    // is no failure; the totals count it only when there is one.
    void duplicateIsNamedButNoFailure_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("line per document") << false;
        QTest::newRow("terminal") << true;
    }

    void duplicateIsNamedButNoFailure()
    {
        QFETCH(bool, terminal);
        Streams s;
        qint64 now = 0;
        BatchProgress progress(s.out, s.err, terminal, false, 2, [&now] { return now; });
        progress.started("/docs/a.docx");
        progress.tick();
        progress.finished(converted("/docs/a.docx", 1));
        progress.finished({"/docs/link.docx", DocumentResult::Status::Duplicate, {}, 0, "the same document as /docs/a.docx"});
        now = 1000;
        progress.summary();
        const QByteArray out = contentOf(s.out);
        QVERIFY2(out.contains("\nduplicate: /docs/link.docx (the same document as /docs/a.docx)\n")
                     || out.contains("\033[Kduplicate: /docs/link.docx (the same document as /docs/a.docx)\n"),
                 out.constData());
        QVERIFY2(out.endsWith("1 converted, 0 up to date, 0 failed, 0 refused, 1 duplicate; 1 pages in 1.0 s\n"), out.constData());
        QCOMPARE(contentOf(s.err), QByteArray());
        QCOMPARE(progress.failures(), 0);
    }

    void escapedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain, with a backslash and quotes") << "/a b/\\\"c\".docx" << "/a b/\\\"c\".docx";
        QTest::newRow("line breaks and tabs") << "a\nb\r\tc" << "a\\nb\\r\\tc";
        QTest::newRow("backspace and form feed") << "a\bb\fc" << "a\\bb\\fc";
        QTest::newRow("escape sequence") << "x\x1b[2J\x1b]0;title\x07y" << "x\\u001b[2J\\u001b]0;title\\u0007y";
        QTest::newRow("DEL") << QString("a") + QChar(0x7f) + "b" << "a\\u007fb";
        QTest::newRow("C1 controls") << QString(QChar(0x80)) + QChar(0x9b) + QChar(0x9f) << "\\u0080\\u009b\\u009f";
        QTest::newRow("beyond the controls") << QString(QChar(0xa0)) + QString::fromUtf8("é漢") << QString(QChar(0xa0)) + QString::fromUtf8("é漢");
        QTest::newRow("NUL") << QString(QChar(0)) << "\\u0000";
        QTest::newRow("bytes that are not UTF-8") << pathFromNative("/d\xe9p/caf\xe9\xff.docx") << "/d\\xE9p/caf\\xE9\\xFF.docx";
        QTest::newRow("a control beside such a byte") << pathFromNative("a\n\xe9") << "a\\n\\xE9";
    }

    void escapedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(EscapedText(text), expected);
    }

    // A name cannot break a line or command the terminal in anything the command prints.
    void namesArePrintedEscaped_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("line per document") << false;
        QTest::newRow("terminal") << true;
    }

    void namesArePrintedEscaped()
    {
        QFETCH(bool, terminal);
        const QString evil = QString("/docs/a\x1b[2J\rb\nc") + QChar(0x9b) + QChar(0x7f) + ".docx";
        const QByteArray shown = "/docs/a\\u001b[2J\\rb\\nc\\u009b\\u007f.docx";
        Streams s;
        qint64 now = 0;
        BatchProgress progress(s.out, s.err, terminal, false, 3, [&now] { return now; });
        progress.started(evil);
        progress.tick();
        progress.finished(converted(evil, 1));
        progress.started(evil);
        now = 500;
        progress.tick();
        progress.finished({evil, DocumentResult::Status::Failed, {}, 0, "cannot read " + evil});
        progress.finished({evil, DocumentResult::Status::Duplicate, {}, 0, "the same document as " + evil});
        progress.summary();
        const QByteArray out = contentOf(s.out);
        const QByteArray err = contentOf(s.err);
        QCOMPARE(err, "vellumcast-batch: " + shown + ": not converted: cannot read " + shown + "\n");
        QVERIFY2(out.contains("duplicate: " + shown + " (the same document as " + shown + ")\n"), out.constData());
        if (terminal)
            QVERIFY2(out.contains("0 pages  a\\u001b[2J\\rb\\nc\\u009b\\u007f.doc"), out.constData()); // cut at 80 columns
        else
            QVERIFY2(out.startsWith("converted: " + shown + " (1 page)\n"), out.constData());
        // Only the command's own controls: clearing the line and the line breaks.
        const QByteArray own = QByteArray(out).replace("\r\033[K", "");
        for (const QByteArray& stream : {own, err})
            for (const char c : stream)
                QVERIFY2(c == '\n' || (uchar(c) >= 0x20 && uchar(c) != 0x7f), stream.constData());
        QVERIFY(!out.contains("\xc2\x9b"));
    }

    // The report escapes what its JSON writer leaves (DEL, the C1 controls) and still reads
    // back as the same names.
    void reportLineIsEscapedAndReadsBack()
    {
        const QString evil = QString("/docs/a\x1b[2J\nb") + QChar(0x9b) + QChar(0x7f) + "\\\".docx";
        const QByteArray line = ReportLine({evil, DocumentResult::Status::Duplicate, {}, 0, "the same document as " + evil});
        for (const char c : line)
            QVERIFY2(uchar(c) >= 0x20 && uchar(c) != 0x7f, line.constData());
        QVERIFY(!line.contains("\xc2\x9b"));
        QVERIFY(line.contains("\\u009b\\u007f"));
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("source").toString(), evil);
        QCOMPARE(object.value("status").toString(), QString("duplicate"));
        QCOMPARE(object.value("cause").toString(), "the same document as " + evil);
    }

    // A byte of a name that is not valid UTF-8 is written as the JSON escape of the
    // surrogate that stands for it ("\udce9"): the line is valid UTF-8 and valid JSON, and
    // reads back as the same bytes (as it does in other languages' readers with their
    // surrogate escapes).
    void reportLineKeepsTheBytesOfNames_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("Latin-1") << QByteArray("/docs/caf\xe9.docx") << QByteArray("/docs/caf\\udce9.docx");
        QTest::newRow("a folder cut short") << QByteArray("/d\xe2\x82/a.docx") << QByteArray("/d\\udce2\\udc82/a.docx");
        QTest::newRow("an encoded surrogate") << QByteArray("/a\xed\xb3\xa9.docx") << QByteArray("/a\\udced\\udcb3\\udca9.docx");
    }

    void reportLineKeepsTheBytesOfNames()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, escaped);
        const QString name = pathFromNative(source);
        const QString page = pathFromNative(source.chopped(5) + ".gif");
        const QByteArray line = ReportLine({name, DocumentResult::Status::Converted, {page}, 1.5, {}});
        QVERIFY2(line.contains("\"source\":\"" + escaped + "\""), line.constData());
        QVERIFY(QByteArrayView(line).isValidUtf8());
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(nativePath(object.value("source").toString()), source);
        QCOMPARE(nativePath(object.value("outputs").toArray().first().toString()), source.chopped(5) + ".gif");
    }

    // A reader that went away (`| head -1`) ends the writing to that stream only: the
    // failures still reach the error stream.
    void closedOutputIsLeftAlone()
    {
        std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        ::close(ends[0]);
        std::FILE* out = ::fdopen(ends[1], "w");
        QVERIFY(out);
        Streams s;
        BatchProgress progress(out, s.err, false, false, 3);
        progress.finished(converted("/docs/a.docx", 1));
        progress.finished({"/docs/b.docx", DocumentResult::Status::Failed, {}, 0, "damaged"});
        progress.finished(converted("/docs/c.docx", 1));
        progress.summary();
        QCOMPARE(contentOf(s.err), QByteArray("vellumcast-batch: /docs/b.docx: not converted: damaged\n"));
        std::fclose(out);
        std::signal(SIGPIPE, SIG_DFL);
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
