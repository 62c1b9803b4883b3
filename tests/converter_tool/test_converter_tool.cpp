// The converter tool as the window program uses it: a separate process, two arguments,
// files named by page, one diagnostic line and a nonzero status on failure, and the
// source document never touched.

#include "ToolRun.h"

#include "tests/support/DocxBuilder.h"
#include "tests/support/GreyDifference.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalServer>
#include <QSet>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <sys/types.h>

#include <unistd.h>

namespace {

const QByteArray kUsage = "Usage: Vellumcast.exe <doc_file> <gif_file>\n";
constexpr int kCannotLoad = 1;
constexpr int kCannotWrite = 2;
constexpr int kTimedOut = 3;
// The long document of the stop tests, and about what one of its pages takes on disk.
constexpr int kLongPages = 80;
constexpr int kPageKiB = 48;

QString makeDocx(const QString& folder, const QString& name, int pages)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!DocxBuilder().pages(pages).writeTo(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList gifFiles(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeIf([](const QString& n) { return n.endsWith(QLatin1String(".docx")); });
    names.sort();
    return names;
}

} // namespace

class TestConverterTool : public QObject {
    Q_OBJECT

    QTemporaryDir work_;

    // A folder of its own for each case: source documents in src/, output in out/.
    QString fresh(const QString& name)
    {
        const QString folder = work_.filePath(name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/src"));
        QDir().mkpath(folder + QStringLiteral("/out"));
        return folder;
    }

    // What the temporary folder held before the first case (a build tree used by older
    // versions may hold their leftovers).
    QStringList before_;

    QStringList temporaryFolderEntries() const
    {
        return QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                QDir::NoDotAndDotDot);
    }

    // Whatever runs left in the temporary folder (the tests' own work folder aside):
    // the engine's private folders, LibreOffice's own temporary folder, anything.
    QStringList leftovers() const
    {
        QStringList names = temporaryFolderEntries();
        names.removeAll(QFileInfo(work_.path()).fileName());
        for (const QString& name : before_)
            names.removeAll(name);
        return names;
    }

    // Starts LibreOffice on the profile at profile and returns the path of the
    // single-instance pipe it listens on (found through the sockets it holds), after
    // ending it.
    static QString pipeOfInstanceOn(const QString& profile, const QString& temporaryFolder)
    {
        QProcess office;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
        office.setProcessEnvironment(environment);
        office.start(QStringLiteral("/usr/lib/libreoffice/program/soffice.bin"),
                     {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                      QStringLiteral("--invisible"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck")});
        if (!office.waitForStarted())
            return {};
        const QString fds = QStringLiteral("/proc/%1/fd").arg(office.processId());
        QString pipe;
        QElapsedTimer clock;
        clock.start();
        while (pipe.isEmpty() && clock.elapsed() < 60000 && office.state() == QProcess::Running) {
            QSet<QByteArray> inodes;
            for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
                char target[64] = {};
                const ssize_t length = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(),
                                                  target, sizeof target - 1);
                const QByteArray link(target, length > 0 ? int(length) : 0);
                if (link.startsWith("socket:["))
                    inodes.insert(link.mid(8).chopped(1));
            }
            QFile sockets(QStringLiteral("/proc/net/unix"));
            if (sockets.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : sockets.readAll().split('\n')) {
                    const QList<QByteArray> fields = line.simplified().split(' ');
                    if (fields.size() >= 8 && inodes.contains(fields[6]) && fields[7].contains("OSL_PIPE"))
                        pipe = QString::fromUtf8(fields[7]);
                }
            }
            if (pipe.isEmpty())
                QThread::msleep(50);
        }
        office.kill();
        office.waitForFinished();
        return pipe;
    }

    // The long document of the stop tests, made once.
    QString longDocument()
    {
        const QString path = work_.filePath(QStringLiteral("long-%1.docx").arg(kLongPages));
        if (!QFileInfo::exists(path) && !DocxBuilder().pages(kLongPages).writeTo(path))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Whether a run folder of the tool holds a file of that name (at any depth).
    static bool runFolderHolds(const QString& name)
    {
        for (const QString& run : QDir(QDir::tempPath()).entryList({QStringLiteral("vellumcast-run-*")}, QDir::Dirs)) {
            QDirIterator it(QDir::tempPath() + QLatin1Char('/') + run, {name}, QDir::Files, QDirIterator::Subdirectories);
            if (it.hasNext())
                return true;
        }
        return false;
    }

    // The pages written so far into the staging folder of `out`.
    static int stagedPages(const QString& out)
    {
        int pages = 0;
        for (const QString& staging : QDir(out).entryList({QStringLiteral(".vc-*")}, QDir::Dirs | QDir::Hidden))
            pages += int(QDir(out + QLatin1Char('/') + staging).entryList(QDir::Files).size());
        return pages;
    }

    // The worker of the tool started as `tool` (its only child).
    static pid_t workerOf(pid_t tool)
    {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(tool));
        if (!children.open(QIODevice::ReadOnly))
            return -1;
        return pid_t(children.readAll().trimmed().split(' ').value(0).toInt());
    }

    // Starts the tool, waits until it has made its private run folder (from then on it
    // handles stop signals), and sends it signal.
    static ToolRun runAndSignal(const QStringList& arguments, int signal)
    {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral(VELLUMCAST_TOOL_PATH), arguments);
        if (!process.waitForStarted())
            return {};
        while (QDir(QDir::tempPath()).entryList({QStringLiteral("vellumcast-run-*")}, QDir::Dirs).isEmpty() &&
               process.state() == QProcess::Running && clock.elapsed() < 60000)
            QThread::msleep(5);
        QThread::msleep(300); // into the work: LibreOffice starting or laying out
        ::kill(pid_t(process.processId()), signal);
        ToolRun result;
        result.crashed = !process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit;
        result.milliseconds = clock.elapsed();
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work_.isValid());
        before_ = temporaryFolderEntries();
        QVERIFY2(QFileInfo(QStringLiteral(VELLUMCAST_TOOL_PATH)).isExecutable(), VELLUMCAST_TOOL_PATH);
    }

    // No run, however it ended, leaves anything in the temporary folder.
    void cleanup()
    {
        QCOMPARE(leftovers(), QStringList());
    }

    void usageLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("one argument") << QStringList{QStringLiteral("report.docx")};
    }
    void usageLine()
    {
        QFETCH(QStringList, arguments);
        const QString folder = fresh(QStringLiteral("usage"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("report.docx"), 1);
        const FolderState before = folderState(folder + QStringLiteral("/src"));
        QStringList absolute;
        for (const QString& a : arguments)
            absolute << folder + QStringLiteral("/src/") + a;

        const ToolRun run = ToolRun::run(absolute);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, kUsage);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(folderState(folder + QStringLiteral("/src")), before);
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")), QStringList());
    }

    void namesOnePageOrEachPage_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("gifArgument");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("one page: exactly the name") << 1 << "Report.gif" << QStringList{"Report.gif"};
        QTest::newRow("two pages: _1 and _2, never the plain name")
            << 2 << "Report.gif" << QStringList{"Report_1.gif", "Report_2.gif"};
        QStringList eleven;
        for (int page = 1; page <= 11; ++page)
            eleven << QStringLiteral("Report_%1.gif").arg(page);
        eleven.sort();
        QTest::newRow("eleven pages: no leading zeros") << 11 << "Report.gif" << eleven;
        QTest::newRow("one page, other extension: exactly the name") << 1 << "Report.png" << QStringList{"Report.png"};
        QTest::newRow("two pages, other extension: suffix before .gif")
            << 2 << "Report.png" << QStringList{"Report.png_1.gif", "Report.png_2.gif"};
        QTest::newRow("two pages, upper-case .GIF is not the extension")
            << 2 << "Report.GIF" << QStringList{"Report.GIF_1.gif", "Report.GIF_2.gif"};
    }
    void namesOnePageOrEachPage()
    {
        QFETCH(int, pages);
        QFETCH(QString, gifArgument);
        QFETCH(QStringList, files);
        const QString folder = fresh(QStringLiteral("names"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("report.docx"), pages);
        const FolderState before = folderState(folder + QStringLiteral("/src"));

        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/") + gifArgument});
        QVERIFY2(!run.crashed && run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")), files);
        for (const QString& file : files) {
            QFile gif(folder + QStringLiteral("/out/") + file);
            QVERIFY(gif.open(QIODevice::ReadOnly));
            QCOMPARE(gif.read(6), QByteArray("GIF89a"));
            QCOMPARE(QImage(gif.fileName()).size(), QSize(794, 1123)); // A4 at 96 dpi
        }
        QCOMPARE(folderState(folder + QStringLiteral("/src")), before);
    }

    void failureNamesTheDocumentAndWritesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing document") << "missing" << kCannotLoad << "file not found";
        QTest::newRow("empty document") << "empty" << kCannotLoad << "the file is empty";
        QTest::newRow("random bytes named .docx") << "random" << kCannotLoad << "not a word-processing document";
        QTest::newRow("plain text named .docx") << "text" << kCannotLoad << "not a word-processing document";
        QTest::newRow("truncated docx") << "truncated" << kCannotLoad << "damaged document";
        QTest::newRow("main part fails its checksum")
            << "checksum" << kCannotLoad << "damaged document: part word/document.xml fails its checksum";
        QTest::newRow("password-protected") << "password" << kCannotLoad << "password-protected";
        QTest::newRow("a folder named .docx") << "folder" << kCannotLoad << "is a folder";
        QTest::newRow("output folder missing") << "no-output-folder" << kCannotWrite << "does not exist";
        QTest::newRow("output folder is a file") << "output-is-file" << kCannotWrite << "is not a folder";
        QTest::newRow("output folder not writable") << "read-only-output" << kCannotWrite << "is not writable";
        QTest::newRow("output named as the document") << "output-is-source" << kCannotWrite << "the document itself";
    }
    void failureNamesTheDocumentAndWritesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, cause);
        const QString folder = fresh(QStringLiteral("failure"));
        const QString src = folder + QStringLiteral("/src");
        QString out = folder + QStringLiteral("/out");
        const QString document = src + QStringLiteral("/report.docx");
        const QByteArray docx = DocxBuilder().pages(kind == QLatin1String("output-is-source") ? 1 : 2).build();

        if (kind == QLatin1String("empty"))
            writeBytes(document, QByteArray());
        else if (kind == QLatin1String("random"))
            writeBytes(document, QByteArray("\x8f\x03\xa7\x00\x11\xfe garbage \x01\x02\x03", 18).repeated(200));
        else if (kind == QLatin1String("text"))
            writeBytes(document, QByteArray("Just some words in a text file.\n").repeated(50));
        else if (kind == QLatin1String("truncated"))
            writeBytes(document, docx.left(docx.size() * 2 / 3));
        else if (kind == QLatin1String("checksum")) // a stored part's bytes changed, its checksum not
            writeBytes(document, QByteArray(docx).replace("<w:body>", "<w:bXdy>"));
        else if (kind == QLatin1String("password"))
            QVERIFY(QFile::copy(QStringLiteral(VELLUMCAST_FIXTURES "/password-protected.docx"), document));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(document));
        else if (kind != QLatin1String("missing"))
            writeBytes(document, docx);

        if (kind == QLatin1String("no-output-folder")) {
            out += QStringLiteral("/missing");
        } else if (kind == QLatin1String("output-is-file")) {
            writeBytes(out + QStringLiteral("/file"), "x");
            out += QStringLiteral("/file");
        } else if (kind == QLatin1String("read-only-output")) {
            if (geteuid() == 0)
                QSKIP("a folder's permissions do not stop the superuser");
            QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QString target = kind == QLatin1String("output-is-source") ? document : out + QStringLiteral("/report.gif");
        const FolderState sourceBefore = folderState(src);
        const FolderState outputBefore = folderState(folder + QStringLiteral("/out"));

        const ToolRun run = ToolRun::run({document, target});
        QFile::setPermissions(folder + QStringLiteral("/out"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);

        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, status);
        QCOMPARE(run.out, QByteArray());
        const QString prefix = QStringLiteral("Vellumcast.exe: ") + document + QStringLiteral(": ");
        QVERIFY2(run.err.startsWith(prefix.toUtf8()), run.err.constData());
        QVERIFY2(run.err.contains(cause.toUtf8()), run.err.constData());
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QCOMPARE(folderState(src), sourceBefore);
        QCOMPARE(folderState(folder + QStringLiteral("/out")), outputBefore);
    }

    // A page that cannot take its name (a folder has it) fails the document before any page
    // is written, and the earlier pages of the document stay exactly as they were.
    void pageThatCannotTakeItsNameChangesNothing()
    {
        const QString folder = fresh(QStringLiteral("midway"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("report.docx"), 3);
        const QString out = folder + QStringLiteral("/out");
        const ToolRun earlier = ToolRun::run({document, out + QStringLiteral("/report.gif")});
        QVERIFY2(earlier.exitCode == 0, earlier.err.constData());
        QVERIFY(QFile::remove(out + QStringLiteral("/report_2.gif")));
        QVERIFY(QDir().mkdir(out + QStringLiteral("/report_2.gif"))); // page 2 cannot take its name
        const FolderState before = folderState(out);

        const ToolRun run = ToolRun::run({document, out + QStringLiteral("/report.gif")});
        QCOMPARE(run.exitCode, kCannotWrite);
        QCOMPARE(run.err, ("Vellumcast.exe: " + document + ": cannot write " + out + "/report_2.gif: a folder has that name\n").toUtf8());
        QCOMPARE(folderState(out), before);
    }

    // Two documents of the same name converted into one folder one after the other: the
    // second would mix its pages with the first's, so it is refused, naming the file, and the
    // first's pages stay whole.
    void pagesOfAnotherDocumentAreNotReplaced()
    {
        const QString folder = fresh(QStringLiteral("another"));
        QDir().mkpath(folder + QStringLiteral("/src/a"));
        QDir().mkpath(folder + QStringLiteral("/src/b"));
        const QString first = makeDocx(folder + QStringLiteral("/src/a"), QStringLiteral("report.docx"), 3);
        const QString second = makeDocx(folder + QStringLiteral("/src/b"), QStringLiteral("report.docx"), 2);
        const QString out = folder + QStringLiteral("/out");
        const ToolRun earlier = ToolRun::run({first, out + QStringLiteral("/report.gif")});
        QVERIFY2(earlier.exitCode == 0, earlier.err.constData());
        const FolderState before = folderState(out);

        const ToolRun run = ToolRun::run({second, out + QStringLiteral("/report.gif")});
        QCOMPARE(run.exitCode, kCannotWrite);
        QCOMPARE(run.err, ("Vellumcast.exe: " + second + ": " + out + "/report_1.gif is a page of another document\n").toUtf8());
        QCOMPARE(folderState(out), before);
    }

    // A name the folder cannot take (from page 10 on here: "_9.gif" fits the longest name,
    // "_10.gif" does not) fails the document before any page is rendered; the earlier pages
    // at the names that fit stay exactly as they were.
    void nameTooLongForALaterPageChangesNothing()
    {
        const QString folder = fresh(QStringLiteral("long-later"));
        const QString stem(249, QLatin1Char('s'));
        const QString out = folder + QStringLiteral("/out");
        const QString gif = out + QLatin1Char('/') + stem + QStringLiteral(".gif");
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("report.docx"), 9);
        const ToolRun earlier = ToolRun::run({document, gif});
        QVERIFY2(earlier.exitCode == 0, earlier.err.constData());
        QCOMPARE(gifFiles(out).size(), 9);
        const FolderState before = folderState(out);

        QVERIFY(DocxBuilder().pages(12).text(QStringLiteral("A longer version. ")).writeTo(document));
        const ToolRun run = ToolRun::run({document, gif});
        QCOMPARE(run.exitCode, kCannotWrite);
        QCOMPARE(run.err, ("Vellumcast.exe: " + document + ": cannot write " + out + "/" + stem + "_10.gif: File name too long\n").toUtf8());
        QCOMPARE(folderState(out), before);
    }

    // A run ended at any moment before its pages are all in place (a stop signal, the time
    // limit) leaves the earlier complete set byte for byte as it was and nothing of its own:
    // the moments are LibreOffice's layout, the first page written, and half of them written.
    // For the time limit the worker is held (SIGSTOP) once some pages are written until the
    // limit has passed, so that the limit strikes among the pages unless the layout alone took
    // longer.
    void stopOverAnEarlierSetChangesNothing_data()
    {
        QTest::addColumn<int>("signal"); // 0: the time limit
        QTest::addColumn<int>("written"); // staged pages before the stop; -1: during the layout
        QTest::newRow("SIGTERM during the layout") << int(SIGTERM) << -1;
        QTest::newRow("SIGINT after the first page") << int(SIGINT) << 1;
        QTest::newRow("SIGHUP after half the pages") << int(SIGHUP) << kLongPages / 2;
        QTest::newRow("SIGTERM after half the pages") << int(SIGTERM) << kLongPages / 2;
        QTest::newRow("time limit among the pages") << 0 << 3;
    }
    void stopOverAnEarlierSetChangesNothing()
    {
        QFETCH(int, signal);
        QFETCH(int, written);
        const QString folder = fresh(QStringLiteral("stop-over"));
        const QString out = folder + QStringLiteral("/out");
        const QString document = folder + QStringLiteral("/src/long.docx");
        QVERIFY(QFile::copy(longDocument(), document));
        const ToolRun earlier = ToolRun::run({document, out + QStringLiteral("/long.gif")});
        QVERIFY2(earlier.exitCode == 0, earlier.err.constData());
        QCOMPARE(gifFiles(out).size(), kLongPages);
        const FolderState before = folderState(out);
        QVERIFY(DocxBuilder().pages(kLongPages).text(QStringLiteral("The second version. ")).writeTo(document));

        constexpr int limit = 8;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (signal == 0)
            environment.insert(QStringLiteral("VELLUMCAST_TOOL_TIMEOUT"), QString::number(limit));
        QProcess tool;
        tool.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        tool.start(QStringLiteral(VELLUMCAST_TOOL_PATH), {document, out + QStringLiteral("/long.gif")});
        QVERIFY(tool.waitForStarted());
        if (written < 0) {
            // LibreOffice at work: the private copy of the document is made.
            while (tool.state() == QProcess::Running && !runFolderHolds(QStringLiteral("source.docx")))
                QThread::msleep(5);
        } else {
            while (tool.state() == QProcess::Running && stagedPages(out) < written)
                QThread::msleep(5);
        }
        QCOMPARE(tool.state(), QProcess::Running);
        if (signal != 0) {
            ::kill(pid_t(tool.processId()), signal);
        } else {
            const pid_t worker = workerOf(pid_t(tool.processId()));
            QVERIFY(worker > 0);
            ::kill(worker, SIGSTOP);
            QThread::msleep(std::max<qint64>(0, limit * 1000 + 500 - clock.elapsed()));
            ::kill(worker, SIGCONT);
        }
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        const QByteArray err = tool.readAllStandardError();
        QCOMPARE(tool.exitCode(), kTimedOut);
        const QByteArray cause = signal == 0 ? QByteArray("gave up after 8 seconds while ")
                                             : "stopped by SIG" + QByteArray(::sigabbrev_np(signal)) + " while ";
        QVERIFY2(err.startsWith("Vellumcast.exe: " + QFile::encodeName(document) + ": " + cause), err.constData());
        QVERIFY2(err.count('\n') == 1, err.constData());
        QCOMPARE(folderState(out), before);
    }

    // A disk that fills up while the pages are written: the document fails naming the page
    // that could not be written, and the earlier complete set stays byte for byte, with
    // nothing left beside it. The output folder is a small tmpfs mounted for the run alone.
    void fullDiskChangesNothing()
    {
        const QString folder = fresh(QStringLiteral("full-disk"));
        const QString out = folder + QStringLiteral("/out");
        const QString document = folder + QStringLiteral("/src/long.docx");
        const QString shorter = makeDocx(folder, QStringLiteral("shorter.docx"), 10);
        // The earlier set (ten pages) fits, the new one (many more) does not.
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=$1 vellumcast-test \"$2\" || exit 99; "
            "cp \"$5\" \"$4\"; \"$3\" \"$4\" \"$2/long.gif\" || exit 98; "
            "cd \"$2\"; ls -A; sha256sum *; echo ---; cp \"$6\" \"$4\"; "
            "\"$3\" \"$4\" \"$2/long.gif\"; status=$?; ls -A; sha256sum *; exit $status");
        QStringList arguments = {QStringLiteral("--mount")};
        if (geteuid() != 0)
            arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
        arguments << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh")
                  << QStringLiteral("%1k").arg(10 * kPageKiB) << out << QStringLiteral(VELLUMCAST_TOOL_PATH)
                  << document << shorter << longDocument();
        const ToolRun run = ToolRun::runProgram(QStringLiteral("unshare"), arguments,
                                                QProcessEnvironment::systemEnvironment(), 300);
        if (run.exitCode == 99 || run.err.contains("unshare:"))
            QSKIP("cannot mount a file system for the test here");
        QVERIFY2(run.exitCode != 98, run.err.constData());
        QCOMPARE(run.exitCode, kCannotWrite);
        QVERIFY2(run.out.count("---\n") == 1, run.out.constData());
        const QByteArray before = run.out.left(run.out.indexOf("---\n"));
        const QByteArray after = run.out.mid(run.out.indexOf("---\n") + 4);
        QVERIFY2(before.count(".gif\n") == 20, before.constData()); // ten names, ten digests
        QCOMPARE(after, before);
        QVERIFY2(run.err.startsWith(("Vellumcast.exe: " + document + ": cannot write " + out + "/long_").toUtf8()),
                 run.err.constData());
        QVERIFY2(run.err.endsWith(": No space left on device\n"), run.err.constData());
    }

    void watchdogEndsARunThatTakesTooLong()
    {
        const QString folder = fresh(QStringLiteral("watchdog"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("long.docx"), 300);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMCAST_TOOL_TIMEOUT"), QStringLiteral("1"));

        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/long.gif")}, environment);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, kTimedOut);
        QVERIFY2(run.err.startsWith(("Vellumcast.exe: " + document + ": gave up after 1 seconds while ").toUtf8()),
                 run.err.constData());
        // Where the limit struck depends on the machine: in the layout, or among the pages
        // (written on every core at once, so the run names them all).
        QVERIFY2(run.err.contains("while laying out the document") || run.err.contains("while writing its 300 pages"),
                 run.err.constData());
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QVERIFY2(run.milliseconds < 30000, QByteArray::number(run.milliseconds).constData());
        // No page takes its name before every page is written: nothing at all is left.
        QCOMPARE(QDir(folder + QStringLiteral("/out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A stop signal ends the run as the watchdog does: status 3, one line saying what was
    // going on, no page in the output folder, nothing left in the temporary folder, and the
    // shared profile fit for the next run.
    void stopSignalEndsTheRunAndLeavesNothing_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withComments");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM" << false;
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT" << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP" << false;
        QTest::newRow("SIGTERM, document with comments") << int(SIGTERM) << "SIGTERM" << true;
    }
    void stopSignalEndsTheRunAndLeavesNothing()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QFETCH(bool, withComments);
        const QString folder = fresh(QStringLiteral("signal"));
        const QString document = folder + QStringLiteral("/src/long.docx");
        DocxBuilder builder;
        builder.pages(300);
        if (withComments)
            builder.comment(QStringLiteral("A note in the margin"));
        QVERIFY(builder.writeTo(document));

        const ToolRun run = runAndSignal({document, folder + QStringLiteral("/out/long.gif")}, signal);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, kTimedOut);
        QVERIFY2(run.err.startsWith(("Vellumcast.exe: " + document + ": stopped by " + name + " while ").toUtf8()),
                 run.err.constData());
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QCOMPARE(QDir(folder + QStringLiteral("/out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(leftovers(), QStringList());

        // The next run finds a profile it can use, and the document is not called damaged.
        const QString good = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("good.docx"), 1);
        const ToolRun next = ToolRun::run({good, folder + QStringLiteral("/out/good.gif")});
        QVERIFY2(next.exitCode == 0, next.err.constData());
    }

    // A worker that ends without its line (LibreOffice called abort() or exit(), a crash, the
    // kernel killed it) gets one line from the supervising process saying what happened and
    // what was going on, and leaves nothing behind: not in the temporary folder, and not the
    // pages it was writing. The exit status comes from the test build, which ends its worker
    // with it where LibreOffice lays out the document.
    void lostWorkerGetsOneLine_data()
    {
        QTest::addColumn<int>("signal"); // 0: an exit status
        QTest::addColumn<bool>("writing"); // among the pages, not in the layout
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("cause");
        QTest::newRow("SIGABRT in the layout") << int(SIGABRT) << false << kCannotLoad
                                               << "LibreOffice ended unexpectedly (SIGABRT) while laying out the document";
        QTest::newRow("SIGSEGV in the layout") << int(SIGSEGV) << false << kCannotLoad
                                               << "LibreOffice ended unexpectedly (SIGSEGV) while laying out the document";
        QTest::newRow("exit status in the layout") << 0 << false << kCannotLoad
                                                   << "LibreOffice ended unexpectedly (status 7) while laying out the document";
        QTest::newRow("SIGKILL among the pages")
            << int(SIGKILL) << true << kCannotWrite
            << QStringLiteral("the converter ended unexpectedly (SIGKILL) while writing its %1 pages").arg(kLongPages);
    }
    void lostWorkerGetsOneLine()
    {
        QFETCH(int, signal);
        QFETCH(bool, writing);
        QFETCH(int, status);
        QFETCH(QString, cause);
        const QString folder = fresh(QStringLiteral("lost"));
        const QString out = folder + QStringLiteral("/out");
        const QString document = folder + QStringLiteral("/src/long.docx");
        QVERIFY(QFile::copy(longDocument(), document));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (signal == 0)
            environment.insert(QStringLiteral("VELLUMCAST_TOOL_TEST_EXIT"), QStringLiteral("7"));
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(VELLUMCAST_TOOL_TEST_PATH), {document, out + QStringLiteral("/long.gif")});
        QVERIFY(tool.waitForStarted());
        if (signal != 0) {
            while (tool.state() == QProcess::Running
                   && (writing ? stagedPages(out) < 1 : !runFolderHolds(QStringLiteral("source.docx"))))
                QThread::msleep(5);
            QCOMPARE(tool.state(), QProcess::Running);
            const pid_t worker = workerOf(pid_t(tool.processId()));
            QVERIFY(worker > 0);
            ::kill(worker, signal);
        }
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.readAllStandardError(), ("Vellumcast.exe: " + document + ": " + cause + "\n").toUtf8());
        QCOMPARE(tool.exitCode(), status);
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    }

    // Any name the file system takes converts: the temporary page file beside it has a
    // short name of its own.
    void longOutputNamesConvert_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("gifName");
        QTest::newRow("255 bytes, one page") << 1 << QString(QLatin1Char('r')).repeated(251) + ".gif";
        QTest::newRow("85 CJK characters (255 bytes), one page") << 1 << QStringLiteral("報").repeated(82) + "a.gif";
        QTest::newRow("255 bytes with the page suffix, two pages")
            << 2 << QString(QLatin1Char('r')).repeated(249) + ".gif";
    }
    void longOutputNamesConvert()
    {
        QFETCH(int, pages);
        QFETCH(QString, gifName);
        const QString folder = fresh(QStringLiteral("long-names"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("report.docx"), pages);
        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/") + gifName});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QStringList written = gifFiles(folder + QStringLiteral("/out"));
        QCOMPARE(written.size(), pages);
        for (const QString& file : written) {
            QVERIFY(file.toUtf8().size() <= 255);
            QVERIFY2(!QImage(folder + QStringLiteral("/out/") + file).isNull(), qPrintable(file));
        }
    }

    void emptyOutputNameIsAnError()
    {
        const QString folder = fresh(QStringLiteral("empty-name"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("multi.docx"), 2);
        const FolderState before = folderState(folder + QStringLiteral("/out"));
        const ToolRun run = ToolRun::run({document, QString()}, QProcessEnvironment::systemEnvironment(), 120,
                                         folder + QStringLiteral("/out"));
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, kCannotWrite);
        QVERIFY2(run.err.startsWith(("Vellumcast.exe: " + document + ": ").toUtf8()), run.err.constData());
        QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
        QCOMPARE(folderState(folder + QStringLiteral("/out")), before);
    }

    // With the temporary folder on a full file system, the message says so and names the
    // folder; nothing is left in it. The file system is a small tmpfs mounted for the run
    // alone, in a mount namespace of its own.
    void fullTemporaryFolderIsNamed_data()
    {
        // %1: the document's size in KiB
        QTest::addColumn<QString>("mountOptions");
        QTest::newRow("no room for the copy of the document") << "size=64k";
        QTest::newRow("room for the copy, not for LibreOffice's work") << "size=%1k";
        QTest::newRow("no free file entries") << "size=8m,nr_inodes=1";
    }
    void fullTemporaryFolderIsNamed()
    {
        QFETCH(QString, mountOptions);
        const QString folder = fresh(QStringLiteral("full"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("long.docx"), 120);
        const qint64 size = QFileInfo(document).size();
        QVERIFY(size > 64 * 1024);
        if (mountOptions.contains(QLatin1String("%1")))
            mountOptions = mountOptions.arg(size / 1024 + 24);
        const QString full = folder + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(full));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), full);
        // The tool's own line on the error stream; on standard output, what stayed behind.
        const QString script = QStringLiteral(
            "mount -t tmpfs -o \"$1\" vellumcast-test \"$2\" || exit 99; "
            "\"$3\" \"$4\" \"$5\"; status=$?; ls -A \"$2\"; exit $status");
        QStringList arguments = {QStringLiteral("--mount")};
        if (geteuid() != 0)
            arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
        arguments << QStringLiteral("sh") << QStringLiteral("-c") << script << QStringLiteral("sh") << mountOptions
                  << full << QStringLiteral(VELLUMCAST_TOOL_PATH) << document
                  << folder + QStringLiteral("/out/long.gif");
        const ToolRun run = ToolRun::runProgram(QStringLiteral("unshare"), arguments, environment);
        if (run.exitCode == 99 || run.err.contains("unshare:"))
            QSKIP("cannot mount a file system for the test here");
        QCOMPARE(run.exitCode, kCannotLoad);
        QCOMPARE(run.err, ("Vellumcast.exe: " + document + ": the temporary folder " + full + " is full\n").toUtf8());
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")), QStringList());
    }

    // Documents that LibreOfficeKit refuses (those with comments) go to LibreOffice's
    // converter in a child process. LibreOffice finds a running instance of itself by a
    // pipe in /tmp named after the profile's path, which anyone can make first: another
    // account listening on the pipe of the shared profile must neither receive the
    // document's path nor stop the run. The pipe's name is learnt from a LibreOffice
    // started on that profile; then a listener that never answers takes its place.
    void commentsConvertBesideAListenerOnTheSharedProfilesPipe()
    {
        const QString folder = fresh(QStringLiteral("comments"));
        const QString document = folder + QStringLiteral("/src/noted.docx");
        QVERIFY(DocxBuilder().pages(2).comment(QStringLiteral("A note in the margin")).writeTo(document));
        const QString shared = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CACHE_HOME")) +
                               QStringLiteral("/vellumcast/libreoffice");
        const QString pipe = pipeOfInstanceOn(shared, folder);
        QVERIFY2(!pipe.isEmpty(), "LibreOffice made no pipe");
        QDir(shared).removeRecursively(); // the instance's profile; the tool makes its own anew

        QLocalServer listener;
        QLocalServer::removeServer(pipe);
        QVERIFY(listener.listen(pipe));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMCAST_TOOL_TIMEOUT"), QStringLiteral("60"));
        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/noted.gif")}, environment);
        QVERIFY(!listener.waitForNewConnection(0));
        listener.close();
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")), (QStringList{"noted_1.gif", "noted_2.gif"}));
    }

    // Under limits that leave LibreOffice too little to start, the cause names the limit
    // (set in the tool's process only, as a shell's ulimit sets it), not a missing package;
    // a limit that leaves room changes nothing.
    void limitsThatStopLibreOfficeAreNamed_data()
    {
        QTest::addColumn<int>("resource");
        QTest::addColumn<qulonglong>("limit"); // bytes, or files
        QTest::addColumn<QString>("cause"); // empty: converted
        QTest::newRow("address space of 256 MiB")
            << int(RLIMIT_AS) << qulonglong(256ull << 20)
            << "LibreOffice could not start: the address space is limited to 256 MiB (ulimit -v)";
        QTest::newRow("data segment of 200 MiB")
            << int(RLIMIT_DATA) << qulonglong(200ull << 20)
            << "LibreOffice could not start: the data segment is limited to 200 MiB (ulimit -d)";
        QTest::newRow("16 open files") << int(RLIMIT_NOFILE) << qulonglong(16)
                                       << "LibreOffice could not start: only 16 files may be open at once (ulimit -n)";
        QTest::newRow("address space of 4 GiB") << int(RLIMIT_AS) << qulonglong(4ull << 30) << "";
    }
    void limitsThatStopLibreOfficeAreNamed()
    {
        QFETCH(int, resource);
        QFETCH(qulonglong, limit);
        QFETCH(QString, cause);
        const QString folder = fresh(QStringLiteral("limits"));
        const QString document = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("limited.docx"), 1);
        QProcess tool;
        tool.setChildProcessModifier([resource, limit] {
            const rlimit set{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(resource, &set);
        });
        tool.start(QStringLiteral(VELLUMCAST_TOOL_PATH), {document, folder + QStringLiteral("/out/limited.gif")});
        QVERIFY(tool.waitForFinished(120000));
        const QByteArray err = tool.readAllStandardError();
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        if (cause.isEmpty()) {
            QVERIFY2(tool.exitCode() == 0, err.constData());
            QCOMPARE(gifFiles(folder + QStringLiteral("/out")), QStringList{QStringLiteral("limited.gif")});
        } else {
            QCOMPARE(tool.exitCode(), kCannotLoad);
            QCOMPARE(err, ("Vellumcast.exe: " + document + ": " + cause + "\n").toUtf8());
            QCOMPARE(gifFiles(folder + QStringLiteral("/out")), QStringList());
        }
    }

    // A comment is no part of the page, as in LibreOffice's own default print: a document
    // with a comment gives, pixel for pixel, the page of the same document without it (no
    // note icon over the words, no margin).
    void commentsAreNotDrawn()
    {
        const QString folder = fresh(QStringLiteral("comments-not-drawn"));
        const QString plain = folder + QStringLiteral("/src/plain.docx");
        const QString noted = folder + QStringLiteral("/src/noted.docx");
        QVERIFY(DocxBuilder().writeTo(plain));
        QVERIFY(DocxBuilder().comment(QStringLiteral("A note in the margin")).writeTo(noted));
        for (const QString& document : {plain, noted}) {
            const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/") +
                                                            QFileInfo(document).completeBaseName() + ".gif"});
            QVERIFY2(run.exitCode == 0, run.err.constData());
        }
        const QImage withoutComment(folder + QStringLiteral("/out/plain.gif"));
        const QImage withComment(folder + QStringLiteral("/out/noted.gif"));
        QVERIFY(!withoutComment.isNull());
        QCOMPARE(withComment.convertToFormat(QImage::Format_RGB32), withoutComment.convertToFormat(QImage::Format_RGB32));
    }

    void twoRunsAtOnceBothSucceed()
    {
        const QString folder = fresh(QStringLiteral("concurrent"));
        const QString first = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("first.docx"), 1);
        const QString second = makeDocx(folder + QStringLiteral("/src"), QStringLiteral("second.docx"), 2);
        QProcess a;
        QProcess b;
        a.start(QStringLiteral(VELLUMCAST_TOOL_PATH), {first, folder + QStringLiteral("/out/first.gif")});
        b.start(QStringLiteral(VELLUMCAST_TOOL_PATH), {second, folder + QStringLiteral("/out/second.gif")});
        QVERIFY(a.waitForFinished(120000));
        QVERIFY(b.waitForFinished(120000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")),
                 (QStringList{"first.gif", "second_1.gif", "second_2.gif"}));
    }

    void linkedContentIsNeverFetched()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString folder = fresh(QStringLiteral("network"));
        const QString document = folder + QStringLiteral("/src/linked.docx");
        QVERIFY(DocxBuilder()
                    .linkedPicture(QStringLiteral("http://127.0.0.1:%1/picture.png").arg(server.serverPort()))
                    .writeTo(document));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELLUMCAST_TOOL_TIMEOUT"), QStringLiteral("60"));

        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/linked.gif")}, environment);
        QVERIFY(!server.waitForNewConnection(200));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(gifFiles(folder + QStringLiteral("/out")), QStringList{QStringLiteral("linked.gif")});
    }

    // The page as LibreOffice itself prints it: its own PDF export of the document,
    // rasterised at 96 dpi by poppler's pdftoppm. East Asian text needs the fonts the
    // tool leaves out for other documents.
    void pageMatchesLibreOfficesPrintOutput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin") << QStringLiteral("Grey levels of printed text, compared pixel by pixel. ");
        QTest::newRow("east asian") << QStringLiteral("Grey levels 印刷された文字の濃さ、中文测试、한국어 텍스트. ");
    }

    void pageMatchesLibreOfficesPrintOutput()
    {
        QFETCH(QString, text);
        const QString folder = fresh(QStringLiteral("fidelity"));
        const QString document = folder + QStringLiteral("/src/page.docx");
        QVERIFY(DocxBuilder().text(text.repeated(40)).writeTo(document));
        const ToolRun run = ToolRun::run({document, folder + QStringLiteral("/out/page.gif")});
        QCOMPARE(run.exitCode, 0);

        const QString reference = folder + QStringLiteral("/reference");
        QProcess soffice;
        soffice.start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=file://") + reference + QStringLiteral("/profile"),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                       QStringLiteral("--outdir"), reference, document});
        QVERIFY(soffice.waitForFinished(180000));
        QVERIFY2(QFileInfo::exists(reference + QStringLiteral("/page.pdf")), soffice.readAllStandardError());
        QProcess pdftoppm;
        pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                                   QStringLiteral("-singlefile"), reference + QStringLiteral("/page.pdf"),
                                                   reference + QStringLiteral("/page")});
        QVERIFY(pdftoppm.waitForFinished(60000));

        const QImage ours(folder + QStringLiteral("/out/page.gif"));
        const QImage theirs(reference + QStringLiteral("/page.png"));
        QVERIFY(!theirs.isNull());
        QCOMPARE(ours.size(), theirs.size());
        const double difference = meanGreyDifference(ours, theirs);
        QVERIFY2(difference <= 2.0, qPrintable(QStringLiteral("mean grey difference %1").arg(difference)));
        // The page has ink on it: the comparison is not between two blank pages.
        QImage blank(theirs.size(), QImage::Format_Grayscale8);
        blank.fill(255);
        const double ink = meanGreyDifference(theirs, blank);
        QVERIFY2(ink > 4 * difference && ink > 1.0, qPrintable(QStringLiteral("ink %1").arg(ink)));
    }
};

QTEST_GUILESS_MAIN(TestConverterTool)
#include "test_converter_tool.moc"
