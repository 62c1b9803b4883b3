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
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <cstdio>
#include <ctime>

#include <pty.h>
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

DocumentResult converted(const QString& source, int pages, double seconds = 0.5)
{
    DocumentResult result{source, DocumentResult::Status::Converted, {}, seconds, {}};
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
    // One line, drawn again only when something changed and never within 100 ms, two
    // columns short of the terminal's width (room for the ^C a Ctrl-C echoes, which would
    // otherwise wrap the line, and clearing it would leave its first part), and cleared
    // before a failure or the totals are printed.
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
        progress.finished(converted("/docs/first.docx", 3, 1.9));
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
        // Cut to the width of the terminal (80 columns when it cannot be asked) less the room
        // for a ^C and the cursor, never wrapped.
        QVERIFY2(out.endsWith("\r\033[K[##########----------] 1/2 documents, 3 pages, 0.5 documents/s, 0:02 left  se"),
                 out.constData());
        for (const QByteArray& line : out.split('\r'))
            QVERIFY2(line.size() <= 3 + 77, line.constData());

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
        QVERIFY2(out.endsWith("1 converted, 0 up to date, 0 failed, 0 refused, 1 duplicate; 1 page in 1.0 s\n"), out.constData());
        QCOMPARE(contentOf(s.err), QByteArray());
        QCOMPARE(progress.failures(), 0);
    }

    // The closing line: pages made only (pages found up to date were not made), "1 page",
    // documents never started counted in one place and not named one by one, and a run
    // without any document says so rather than print a row of zeros.
    void summary_data()
    {
        QTest::addColumn<QStringList>("results"); // status:pages
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("err");
        QTest::newRow("one page") << QStringList{"converted:1"} << "1 converted, 0 up to date, 0 failed, 0 refused; 1 page in 1.0 s"
                                  << "";
        QTest::newRow("pages up to date are not made")
            << QStringList{"converted:2", "up-to-date:5", "up-to-date:1"} << "1 converted, 2 up to date, 0 failed, 0 refused; 2 pages in 1.0 s"
            << "";
        QTest::newRow("nothing made") << QStringList{"up-to-date:1"} << "0 converted, 1 up to date, 0 failed, 0 refused; 0 pages in 1.0 s"
                                      << "";
        QTest::newRow("stopped before most")
            << QStringList{"converted:1", "failed:0", "not-started:0", "not-started:0", "not-started:0"}
            << "1 converted, 0 up to date, 1 failed, 0 refused, 3 not started; 1 page in 1.0 s"
            << "vellumcast-batch: /docs/1.docx: not converted: stopped\n";
        QTest::newRow("no documents") << QStringList{} << "no documents found" << "";
    }

    void summary()
    {
        QFETCH(QStringList, results);
        QFETCH(QString, expected);
        QFETCH(QString, err);
        for (const bool terminal : {false, true}) {
            Streams s;
            BatchProgress progress(s.out, s.err, terminal, false, results.size(), [] { return qint64(1000); });
            for (qsizetype i = 0; i < results.size(); ++i) {
                const QString status = results[i].section(':', 0, 0);
                DocumentResult result{QStringLiteral("/docs/%1.docx").arg(i), DocumentResult::Status::Converted, {}, 1, {}};
                for (int page = 1; page <= results[i].section(':', 1).toInt(); ++page)
                    result.outputs << QStringLiteral("/out/%1_%2.gif").arg(i).arg(page);
                if (status == "up-to-date")
                    result.status = DocumentResult::Status::UpToDate;
                else if (status == "failed")
                    result = {result.source, DocumentResult::Status::Failed, {}, 1, "stopped"};
                else if (status == "not-started")
                    result = {result.source, DocumentResult::Status::NotStarted, {}, 0, "the run was stopped before it was started"};
                progress.started(result.source);
                progress.tick();
                progress.finished(result);
            }
            progress.summary();
            const QString out = QString::fromUtf8(contentOf(s.out));
            QVERIFY2(out.endsWith((terminal ? "\r\033[K" : "\n") + expected + "\n") || out == expected + "\n", qPrintable(out));
            QVERIFY2(!out.contains("not-started") && !out.contains("0.docx (0 pages)"), qPrintable(out));
            QCOMPARE(QString::fromUtf8(contentOf(s.err)), err);
        }
    }

    // The time left is the documents left times the mean time of the documents done, shared
    // by the jobs, and counts down between two documents: with documents of even length it
    // never goes up, where documents per second since the start would raise it between
    // every two documents and drop it at each.
    void timeLeftCountsDown()
    {
        Streams s;
        qint64 now = 0;
        const int jobs = 2;
        const int documents = 8;
        BatchProgress progress(s.out, s.err, true, false, documents, [&now] { return now; });
        progress.setJobs(jobs);
        // Two jobs, 4 s a document, the second job half a document behind the first.
        QList<std::pair<qint64, int>> events; // ms, document (positive: starts, negative: ends)
        for (int d = 0; d < documents; ++d) {
            const qint64 start = (d / jobs) * 4000 + (d % jobs) * 2000;
            events << std::pair{start, d + 1} << std::pair{start + 4000, -(d + 1)};
        }
        std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second < b.second; // an end before a start
        });
        QList<qint64> shown;
        qsizetype next = 0;
        for (now = 0; now <= 20000; now += 250) {
            for (; next < events.size() && events[next].first <= now; ++next) {
                const QString name = QStringLiteral("/docs/%1.docx").arg(std::abs(events[next].second));
                if (events[next].second > 0)
                    progress.started(name);
                else
                    progress.finished(converted(name, 1, 4.0));
            }
            progress.tick();
            const QString line = QString::fromUtf8(contentOf(s.out)).section("\r\033[K", -1);
            static const QRegularExpression left(QStringLiteral(", ([0-9]+):([0-9]+) left"));
            if (const QRegularExpressionMatch match = left.match(line); match.hasMatch())
                shown << match.captured(1).toInt() * 60 + match.captured(2).toInt();
        }
        QVERIFY2(shown.size() > 40, qPrintable(QString::number(shown.size())));
        // At the first document done, 7 left at 4 s each on two jobs.
        QCOMPARE(shown.first(), 14);
        for (qsizetype i = 1; i < shown.size(); ++i)
            QVERIFY2(shown[i] <= shown[i - 1], qPrintable(QStringLiteral("%1 s after %2 s").arg(shown[i]).arg(shown[i - 1])));
    }

    // With several documents in progress the line says how many; with one, which.
    void documentsInProgress()
    {
        Streams s;
        qint64 now = 0;
        BatchProgress progress(s.out, s.err, true, false, 3, [&now] { return now; });
        progress.started("/docs/first.docx");
        progress.started("/docs/second.docx");
        progress.tick();
        QVERIFY2(contentOf(s.out).endsWith("0 pages  2 in progress"), contentOf(s.out).constData());
        progress.finished({"/docs/first.docx", DocumentResult::Status::UpToDate, {"/out/first.gif"}, 0, {}});
        now = 200;
        progress.tick();
        QVERIFY2(contentOf(s.out).endsWith("\r\033[K[######--------------] 1/3 documents, 0 pages, 5.0 documents/s  second.docx"),
                 contentOf(s.out).constData());
    }

    // A stop clears the terminal's line, where the terminal has echoed ^C: behind the live
    // line, or on the error stream's terminal when there is no live line. The live line comes
    // back at the next tick.
    void stopClearsTheLine()
    {
        Streams s;
        qint64 now = 0;
        BatchProgress progress(s.out, s.err, true, false, 2, [&now] { return now; });
        progress.started("/docs/first.docx");
        progress.tick();
        progress.stopped();
        QVERIFY(contentOf(s.out).endsWith("first.docx\r\033[K"));
        now = 500;
        progress.tick();
        QVERIFY(contentOf(s.out).endsWith("\r\033[K[--------------------] 0/2 documents, 0 pages  first.docx"));

        // Lines per document on a pipe, failures on a terminal: the error stream is cleared.
        int master = -1;
        int slave = -1;
        QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        std::FILE* terminal = ::fdopen(slave, "w");
        QVERIFY(terminal);
        Streams lines;
        BatchProgress quiet(lines.out, terminal, false, false, 2);
        quiet.stopped();
        quiet.warn("/docs/second.docx: not converted: stopped");
        // The terminal hands on the two writes as it pleases, together or apart: read up to
        // the end of the line.
        QByteArray seen;
        while (!seen.endsWith('\n')) {
            char buffer[256];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            QVERIFY2(got > 0, seen.constData());
            seen.append(buffer, int(got));
        }
        QCOMPARE(seen, QByteArray("\r\033[Kvellumcast-batch: /docs/second.docx: not converted: stopped\r\n"));
        QCOMPARE(contentOf(lines.out), QByteArray());
        std::fclose(terminal);
        ::close(master);
    }

    // The report's lines: the run's first, then a document's with the time it finished, with
    // its offset from UTC.
    void reportLines()
    {
        const QDateTime finished(QDate(2026, 3, 29), QTime(1, 2, 3), QTimeZone(3600 * 5 + 1800));
        DocumentResult result{"/docs/a.docx", DocumentResult::Status::NotStarted, {}, 0, "the run was stopped before it was started"};
        result.finishedAt = finished;
        const QJsonObject document = QJsonDocument::fromJson(ReportLine(result)).object();
        QCOMPARE(document.value("kind").toString(), QString("document"));
        QCOMPARE(document.value("status").toString(), QString("not-started"));
        QCOMPARE(QDateTime::fromString(document.value("finished").toString(), Qt::ISODate), finished);
        static const QRegularExpression withOffset(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"));
        QVERIFY2(withOffset.match(document.value("finished").toString()).hasMatch(), qPrintable(document.value("finished").toString()));

        RunFacts facts;
        facts.version = "1.2.3";
        facts.started = finished;
        facts.paths = {"/srv/a", "-"};
        facts.jobs = 3;
        facts.outFolder = "/out";
        facts.keepTree = true;
        facts.shard = 2;
        facts.shards = 8;
        const QJsonObject run = QJsonDocument::fromJson(RunLine(facts)).object();
        QCOMPARE(run.value("kind").toString(), QString("run"));
        QCOMPARE(run.value("format").toInt(), 1);
        QCOMPARE(run.value("version").toString(), QString("1.2.3"));
        QCOMPARE(QDateTime::fromString(run.value("started").toString(), Qt::ISODate), finished);
        QCOMPARE(run.value("paths").toArray(), QJsonArray({"/srv/a", "-"}));
        const QJsonObject options = run.value("options").toObject();
        QCOMPARE(options.value("jobs").toInt(), 3);
        QCOMPARE(options.value("out").toString(), QString("/out"));
        QCOMPARE(options.value("keep-tree").toBool(), true);
        QCOMPARE(options.value("shard").toString(), QString("2/8"));
        QCOMPARE(options.value("recursive").toBool(), false);
        QVERIFY(!run.contains("source"));
    }

    void timeWithOffset_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTC") << 0 << "2026-01-02T03:04:05+00:00";
        QTest::newRow("east") << 3600 << "2026-01-02T04:04:05+01:00";
        QTest::newRow("west, half hours") << -(3 * 3600 + 1800) << "2026-01-01T23:34:05-03:30";
    }

    void timeWithOffset()
    {
        QFETCH(int, offset);
        QFETCH(QString, expected);
        const QByteArray zone = qgetenv("TZ");
        // The local time zone is the one the offset names, as it would be on that machine.
        qputenv("TZ", QStringLiteral("UTC%1%2:%3")
                          .arg(offset > 0 ? '-' : '+')
                          .arg(std::abs(offset) / 3600)
                          .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0'))
                          .toLatin1());
        ::tzset();
        const QString seen = TimeWithOffset(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        ::tzset();
        QCOMPARE(seen, expected);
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
            QVERIFY2(out.contains("0 pages  a\\u001b[2J\\rb\\nc\\u009b\\u007f.d\r"), out.constData()); // cut at 77 of 80 columns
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
