/*
 * Checks RunAndWait, which starts a tool from a ToolRequest, polls it at a set interval emitting
 * polled with the cycle count, and emits finished with a ToolResult. While waiting it may take
 * over a TextProgressBar. From cycle 50 the bar shows a "Please wait" counter and a value from
 * CreepValue, and the caption comes back when the tool ends. Most cases use FakeTool, which obeys
 * directives written into its document: page count, exit code, error text, crash, sleep, or
 * waiting for a flag file. Others cover failed starts, the exact bytes of names, arguments and
 * environment, failures inside the wait, and a runner deleted mid-run.
 */
#include "common/ErrorReport.h"
#include "app/TextProgressBar.h"
#include "conversion/RunAndWait.h"
#include "platform/FileAttributes.h"
#include "tests/support/FakeTool.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

class TestRunAndWait : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Runs `request` to its end with 1 ms poll cycles and returns the result. Before the
    // tool may end (it waits for `release`), `onCycle` sees every cycle.
    ToolResult runToEnd(ToolRequest request, const std::function<void(qint64)>& onCycle = {},
                        std::chrono::milliseconds cycle = 1ms)
    {
        RunAndWait runner;
        runner.setPollInterval(cycle);
        if (onCycle)
            connect(&runner, &RunAndWait::polled, this, onCycle);
        // The spy exists before start, so a finished signal sent during start, as for a tool that
        // cannot start, is still caught.
        QSignalSpy done(&runner, &RunAndWait::finished);
        runner.start(request);
        // A 20 second bound; qFatal ends the whole run rather than letting it hang.
        if (!done.wait(20000))
            qFatal("the wait did not end");
        // The first finished signal carries the result as its first argument.
        return done.first().first().value<ToolResult>();
    }

    QString document(const QString& name, const QStringList& directives)
    {
        const QString path = dir.filePath(name);
        // The directives land in the document, and FakeTool reads and obeys them when it is given
        // that file.
        FakeTool::writeDocument(path, directives);
        return path;
    }

    // The fake tool on `document`, writing `output`, without a bar.
    static ToolRequest plain(const QString& document, const QString& output)
    {
        ToolRequest request;
        request.program = FakeTool::path();
        request.arguments = {document, output};
        return request;
    }

    // The empty file a wait_for directive waits for; it is closed when the QFile goes out of
    // scope.
    static void release(const QString& flag)
    {
        QFile file(flag);
        file.open(QIODevice::WriteOnly);
    }

private slots:
    void creepValue_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<qint64>("polls");
        QTest::addColumn<double>("value"); // -1: no value set at this cycle
        // A value is set only at cycle 50 and every 150 cycles after it (200, 350 and so on), and
        // at cycle 50 it is the start itself.
        QTest::newRow("4 entries, first at cycle 50") << 4 << 25 << qint64(50) << 25.0;
        // One step at cycle 200: 25 + 2 = 27.
        QTest::newRow("4 entries, Step 2 (2.5 to even)") << 4 << 25 << qint64(200) << 27.0;
        // Cycle 1700 is 11 steps after 50, so 25 + 22 = 47; at 1850 the next step stops at the
        // limit 48.
        QTest::newRow("4 entries, last before Limit") << 4 << 25 << qint64(1700) << 47.0;
        QTest::newRow("4 entries, Limit 48 from 1850") << 4 << 25 << qint64(1850) << 48.0;
        QTest::newRow("4 entries, stays at Limit") << 4 << 25 << qint64(2600) << 48.0;
        // Three entries step by 3; cycle 1400 is 9 steps, so 33 + 27 = 60, and one more step
        // reaches the limit 63.
        QTest::newRow("3 entries, Step 3") << 3 << 33 << qint64(200) << 36.0;
        QTest::newRow("3 entries, 60") << 3 << 33 << qint64(1400) << 60.0;
        QTest::newRow("3 entries, Limit 63") << 3 << 33 << qint64(1550) << 63.0;
        // A step that rounds to zero leaves the value at its start even after 20 creep cycles.
        QTest::newRow("20 entries do not creep") << 20 << 5 << qint64(3050) << 5.0;
        // The value is not capped at 100: one entry steps by 10, so 100 becomes 110.
        QTest::newRow("1 entry passes the bar's end") << 1 << 100 << qint64(200) << 110.0;
        // Between creep cycles and before cycle 50 there is no value, and the bar's value stays as
        // it is.
        QTest::newRow("between creeps") << 4 << 25 << qint64(199) << -1.0;
        QTest::newRow("before cycle 50") << 4 << 25 << qint64(49) << -1.0;
    }

    void creepValue()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(qint64, polls);
        QFETCH(double, value);
        const std::optional<double> got = CreepValue(polls, start, count);
        QCOMPARE(got.has_value(), value >= 0);
        if (got)
            QCOMPARE(*got, value);
    }

    void creepWithNoEntriesFails()
    {
        // With zero entries CreepValue throws StepFailure rather than returning a value.
        QVERIFY_THROWS_EXCEPTION(StepFailure, CreepValue(50, 0, 0));
    }

    // The bar during a long wait: the caption until cycle 49, the waiting text from cycle
    // 50, the value recomputed at cycles 50 and 200, the caption back at the end.
    void barWhileWaiting_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("valueAt200");
        QTest::addColumn<QString>("textAtEnd");
        // valueAt200 is what the bar shows after the first step: 27 for 4 entries, and the start
        // for 20 entries, which do not creep.
        QTest::newRow("4 entries") << 4 << 25 << "Processing: report.docx" << 27 << "Processing: report.docx";
        // CreepValue gives 110 here, but the bar shows 100.
        QTest::newRow("1 entry, shown at the end of the bar") << 1 << 100 << "Processing: a.docx" << 100
                                                              << "Processing: a.docx";
        QTest::newRow("20 entries, no creep") << 20 << 5 << "Processing: b.docx" << 5 << "Processing: b.docx";
        // With no caption the waiting text has no prefix, and the bar ends with its default text.
        QTest::newRow("empty caption") << 4 << 25 << "" << 27 << "Progress Bar";
    }

    void barWhileWaiting()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(QString, caption);
        QFETCH(int, valueAt200);
        QFETCH(QString, textAtEnd);
        // Each row gets its own flag, so a flag left by an earlier row cannot release this row's
        // tool at once.
        const QString flag = dir.filePath(QStringLiteral("release-%1").arg(QTest::currentDataTag()));
        TextProgressBar bar;
        bar.setValue(start);
        bar.setText(caption);
        // The fields in order: program, arguments, output dropped, the bar, the caption, the start
        // value and the entry count.
        ToolRequest request{FakeTool::path(),
                            {document("long.docx", {"wait_for=" + flag}), dir.filePath("long.gif")},
                            ToolRequest::StandardOutput::Dropped, &bar, caption, start, count};
        QMap<qint64, QPair<QString, int>> seen;
        // Records the bar at every cycle; releasing at 201 keeps the tool waiting through cycle
        // 200.
        const ToolResult result = runToEnd(request, [&](qint64 polls) {
            seen[polls] = {bar.text(), bar.value()};
            if (polls == 201)
                release(flag);
        });
        QVERIFY(result.started);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(seen[49].first, caption);
        // With a caption, the waiting text follows it after a comma.
        const QString waiting = caption.isEmpty() ? QString() : caption + ", ";
        // The counter counts cycles since 50: 0 at 50, 1 at 51, 150 at 200.
        QCOMPARE(seen[50], qMakePair(waiting + "Please wait.. 0", start));
        QCOMPARE(seen[51].first, waiting + "Please wait.. 1");
        // Between creeps the value stays at the start.
        QCOMPARE(seen[199].second, start);
        QCOMPARE(seen[200], qMakePair(waiting + "Please wait.. 150", valueAt200));
        QCOMPARE(bar.text(), textAtEnd);
    }

    void quickToolNeverShowsTheWaitingText()
    {
        TextProgressBar bar;
        bar.setText("Processing: quick.docx");
        QStringList texts;
        // Every text change is recorded, so even a brief waiting text would show up.
        connect(&bar, &TextProgressBar::textChanged, this, [&](const QString& t) { texts << t; });
        qint64 cycles = 0;
        // 20 ms cycles with a tool that ends at once: cycle 50 is never reached, and the start
        // value is 0 with one entry.
        const ToolResult result = runToEnd({FakeTool::path(), {document("quick.docx", {}), dir.filePath("quick.gif")},
                                            ToolRequest::StandardOutput::Dropped, &bar, bar.text(), 0, 1},
                                           [&](qint64 polls) { cycles = polls; }, 20ms);
        QVERIFY(cycles < 50); // its end is noticed at once, maybe before the first cycle
        QVERIFY(texts.filter("Please wait").isEmpty());
        QCOMPARE(bar.text(), QString("Processing: quick.docx"));
        QVERIFY(QFile::exists(dir.filePath("quick.gif")));
    }

    void exitStatusAndDiagnosticAreReturned()
    {
        // No pages, one line of error output and exit code 3; that line comes back as the
        // diagnostic.
        const ToolResult result = runToEnd(
            plain(document("bad.docx", {"pages=0", "stderr=cannot lay out page 2", "exit=3"}), dir.filePath("bad.gif")));
        QVERIFY(result.started);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 3);
        QCOMPARE(result.diagnostic, QString("cannot lay out page 2"));
    }

    void crashIsTold()
    {
        // The crash directive: the start succeeded, so started stays true and crashed is set.
        const ToolResult result = runToEnd(plain(document("crash.docx", {"crash=1"}), dir.filePath("crash.gif")));
        QVERIFY(result.started);
        QVERIFY(result.crashed);
    }

    // Also when the names go to the tool as bytes (NativeCommand): the start fails as it
    // would through QProcess, and says so.
    void unstartableToolGivesANegativeResultAtOnce_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("errorNumber");
        QTest::addColumn<QString>("name");
        // A name built from bytes that are not UTF-8.
        const QString latin1 = pathFromNative("caf\xe9");
        // A missing program fails with ENOENT; a file without the execute permission fails with
        // EACCES.
        QTest::newRow("missing") << false << ENOENT << "x";
        QTest::newRow("not executable") << true << EACCES << "x";
        QTest::newRow("missing, a name that is not UTF-8") << false << ENOENT << latin1;
        QTest::newRow("not executable, a name that is not UTF-8") << true << EACCES << latin1;
    }

    void unstartableToolGivesANegativeResultAtOnce()
    {
        QFETCH(bool, present);
        QFETCH(int, errorNumber);
        QFETCH(QString, name);
        const QString tool = dir.filePath(QStringLiteral("no-tool-%1").arg(QTest::currentDataTag()));
        // The file is created but not made executable, so starting it fails with EACCES.
        if (present)
            FakeTool::writeDocument(tool);
        TextProgressBar bar;
        bar.setText("Processing: x.docx");
        bool polled = false;
        // Start value 50 with 2 entries; none of this reaches the bar when the start fails.
        const ToolResult result = runToEnd({tool, {name + ".docx", name + ".gif"}, ToolRequest::StandardOutput::Dropped, &bar, bar.text(), 50, 2},
                                           [&](qint64) { polled = true; });
        QVERIFY(!result.started);
        // The errno is added to NotStartedExitBase, giving a negative code that cannot be mistaken
        // for a real exit status.
        QCOMPARE(result.exitCode, NotStartedExitBase + errorNumber);
        QVERIFY(result.exitCode < 0);
        QVERIFY(!polled);
        QCOMPARE(bar.text(), QString("Processing: x.docx"));
        // The bar keeps its caption and its untouched value, since the run never began.
        QCOMPARE(bar.value(), 0);
    }

    // The tool gets the bytes of its names, whatever they are, and its diagnostic comes back
    // naming the document as it was given: the pages are at the byte names, and the cause
    // is told apart from the name.
    void toolSeesTheBytesOfItsNames_data()
    {
        QTest::addColumn<QByteArray>("name"); // below the test's folder, without ".docx"
        QTest::addColumn<bool>("diesWithCaller");
        QTest::newRow("Latin-1 file name") << QByteArray("caf\xe9") << false;
        QTest::newRow("Latin-1 folder name") << QByteArray("d\xe9p/report") << false;
        QTest::newRow("Latin-1, dying with the caller") << QByteArray("r\xe9sum\xe9") << true;
        QTest::newRow("accents in UTF-8") << QByteArray("caf\xc3\xa9") << false;
    }

    void toolSeesTheBytesOfItsNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, diesWithCaller);
        const QByteArray base = QFile::encodeName(dir.path()) + '/' + name;
        // The folder for the folder-name row is made with raw bytes.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/d\xe9p"; // QTemporaryDir cannot remove it
        ::mkdir(folder.constData(), 0700);
        // rmdir only removes an empty folder, which is why the pages and the document are unlinked
        // below.
        const auto removeFolder = qScopeGuard([&] { ::rmdir(folder.constData()); });
        // The QString that maps back to these exact bytes.
        const QString document = pathFromNative(base + ".docx");
        FakeTool::writeDocument(document, {"pages=2"});
        ToolRequest request = plain(document, pathFromNative(base + ".gif"));
        request.diesWithCaller = diesWithCaller;
        const ToolResult converted = runToEnd(request);
        QVERIFY(converted.started);
        QCOMPARE(converted.exitCode, 0);
        // The pages are looked up with stat on raw bytes, so no conversion can hide a wrong name.
        for (const char* page : {"_1.gif", "_2.gif"}) {
            struct stat st {};
            QVERIFY2(::stat((base + page).constData(), &st) == 0, page);
            QCOMPARE(::unlink((base + page).constData()), 0);
        }
        QCOMPARE(::unlink((base + ".docx").constData()), 0);

        // Missing now: the tool names it in its diagnostic.
        const ToolResult missing = runToEnd(request);
        // With the document gone the fake tool exits with 2, and its message names the document
        // exactly as it was given.
        QCOMPARE(missing.exitCode, 2);
        QCOMPARE(missing.diagnostic, "Vellumcast.exe: " + document + ": cannot read the file");
    }

    // The bytes of the command line and of the environment reach the program exactly: an
    // argument, a variable the program's own environment has, and one added for the tool.
    void commandLineAndEnvironmentKeepTheirBytes_data()
    {
        QTest::addColumn<bool>("environmentGiven");
        QTest::addColumn<bool>("diesWithCaller");
        QTest::newRow("own environment") << false << false;
        QTest::newRow("environment given") << true << false;
        QTest::newRow("environment given, dying with the caller") << true << true;
    }

    void commandLineAndEnvironmentKeepTheirBytes()
    {
        QFETCH(bool, environmentGiven);
        QFETCH(bool, diesWithCaller);
        // Set in the test's own environment, so a run without a given environment must still pass
        // it on.
        qputenv("VELLUMCAST_TEST_OWN", QByteArray("own \xe9"));
        // The row flags are part of the output name, so rows never share a file.
        const QByteArray output = QFile::encodeName(dir.path()) + "/said-\xe9-" + QByteArray::number(int(environmentGiven))
            + QByteArray::number(int(diesWithCaller));
        ToolRequest request;
        request.program = QStringLiteral("/bin/sh");
        // "sh" becomes $0. The script writes $1, the own variable and the added variable,
        // separated by bars, into the file named by $2.
        request.arguments = {"-c", R"(printf '%s|%s|%s' "$1" "$VELLUMCAST_TEST_OWN" "$VELLUMCAST_TEST_ADDED" > "$2")", "sh",
                             pathFromNative("argument \xe9\xff"), pathFromNative(output)};
        request.diesWithCaller = diesWithCaller;
        if (environmentGiven) {
            // A given environment starts from the system one, so the own variable is present in
            // that case too.
            request.environment = QProcessEnvironment::systemEnvironment();
            request.environment.insert("VELLUMCAST_TEST_ADDED", pathFromNative("added \xfe"));
        }
        const ToolResult result = runToEnd(request);
        // Unset after the run so later tests do not see it.
        qunsetenv("VELLUMCAST_TEST_OWN");
        QCOMPARE(result.exitCode, 0);
        // Opened by raw bytes so the name is not converted.
        const int fd = ::open(output.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        char said[256] = {};
        const ssize_t size = ::read(fd, said, sizeof said);
        ::close(fd);
        ::unlink(output.constData());
        // Without a given environment the added variable is unset and prints nothing after the
        // last bar.
        QCOMPARE(QByteArray(said, int(std::max<ssize_t>(size, 0))),
                 QByteArray("argument \xe9\xff|own \xe9|") + (environmentGiven ? QByteArray("added \xfe") : QByteArray()));
    }

    // A failure inside the wait (no entries left to share the bar) is handed back with
    // the result, and the tool is still waited for to its end.
    void failureInsideTheWaitStillWaitsForTheTool()
    {
        const QString flag = dir.filePath("release-zero");
        TextProgressBar bar;
        const ToolResult result =
            runToEnd({FakeTool::path(), {document("zero.docx", {"wait_for=" + flag}), dir.filePath("zero.gif")}, ToolRequest::StandardOutput::Dropped,
                      &bar, "Processing: zero.docx", 100, 0},
                     [&](qint64 polls) {
                         if (polls == 60)
                             release(flag);
                     });
        // The failure comes back as text, while the tool still exits with 0 and writes its output.
        QCOMPARE(result.failure, QString("Division by zero"));
        QVERIFY(result.started);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(QFile::exists(dir.filePath("zero.gif")));
        // The caption is restored even though the wait failed.
        QCOMPARE(bar.text(), QString("Processing: zero.docx"));
    }

    // Closing the program mid-run: the tool is not ended, it finishes its document.
    void toolRunsOnWhenTheWaitIsAbandoned()
    {
        const QString output = dir.filePath("abandoned.gif");
        auto* runner = new RunAndWait;
        // The tool sleeps 300 ms before writing its output.
        runner->start(plain(document("abandoned.docx", {"sleep_ms=300"}), output));
        delete runner;
        // Right after the runner is deleted the output is not there yet, and it appears later, so
        // the tool was not ended.
        QVERIFY(!QFile::exists(output));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 10000);
    }
};

// QTEST_MAIN creates the application object that TextProgressBar needs.
QTEST_MAIN(TestRunAndWait)
#include "test_run_and_wait.moc"
