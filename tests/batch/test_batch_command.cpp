// The batch command as its users run it: the real converter tool and engine, with the test
// build of the engine service (a document whose text holds "vellumcast-test:crash." crashes
// it, "vellumcast-test:hang." hangs it).

#include "batch/EscapedText.h"
#include "conversion/PageMarks.h"
#include "platform/FileAttributes.h"
#include "tests/converter_tool/FontFixtures.h"
#include "tests/converter_tool/OfficeRouteFixtures.h"
#include "tests/support/DocxBuilder.h"
#include "tests/support/FileContent.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Ran {
    int status = -1;
    QString out;
    QString err;
};

Ran runBatchWith(const QString& program, const QStringList& arguments, const QString& workingFolder = {},
                 const QByteArray& input = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start();
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(600000))
        qFatal("the batch command did not end");
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()), QString::fromLocal8Bit(process.readAllStandardError())};
}

Ran runBatch(const QStringList& arguments, const QByteArray& input = {}, const QString& workingFolder = {})
{
    return runBatchWith(QStringLiteral(VELLUMCAST_BATCH), arguments, workingFolder, input);
}

// The report's objects of kind `kind` in order.
QList<QJsonObject> reportObjects(const QByteArray& report, const QString& kind)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : report.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value("kind").toString() == kind)
            objects << object;
    }
    return objects;
}

// The report's documents by source; as its readers do, the kinds of line that are no
// document's are skipped.
QHash<QString, QJsonObject> readReport(const QString& path)
{
    QHash<QString, QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QJsonObject& object : reportObjects(file.readAll(), "document"))
        lines.insert(object.value("source").toString(), object);
    return lines;
}

// Every file below `folder`, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

qint64 inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
}

// Processes running a program from below `folder` (the staged tool and service).
QStringList processesFrom(const QString& folder)
{
    QStringList found;
    const QString prefix = QDir(folder).canonicalPath() + QLatin1Char('/');
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        if (entry.toLongLong() <= 0)
            continue;
        const QString exe = QFile::symLinkTarget("/proc/" + entry + "/exe");
        if (exe.startsWith(prefix))
            found << entry + ' ' + exe;
    }
    return found;
}

// Starts the command with the test service logging every document it takes to `log`.
void startLogged(QProcess& process, const QStringList& arguments, const QString& log)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELLUMCAST_SERVICE_TEST_LOG", log);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELLUMCAST_BATCH), arguments);
}

// Runs the command through bash, as `"$@"` in `script`, in `folder`.
Ran runInShell(const QString& script, const QStringList& arguments, const QString& folder)
{
    return runBatchWith(QStringLiteral("bash"), QStringList{"-c", "set -o pipefail; " + script, "batch", QStringLiteral(VELLUMCAST_BATCH)} + arguments, folder);
}

// Whether process `pid` waits in system call `call` (with `firstArgument`, when given).
// The file holds "running" while it runs, else the call's number and arguments ("0x0").
bool waitsIn(qint64 pid, long call, std::optional<long> firstArgument = std::nullopt)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    bool isCall = false;
    bool isArgument = false;
    const long number = fields.value(0).toLong(&isCall);
    const long argument = fields.value(1).startsWith("0x") ? fields.value(1).mid(2).toLong(&isArgument, 16) : -1;
    return isCall && number == call && (!firstArgument || (isArgument && argument == *firstArgument));
}

// The size a GIF gives for its pictures (its logical screen), read from its first bytes.
QSize gifSize(const QString& path)
{
    const QByteArray head = contentOf(path).left(10);
    if (head.size() < 10 || !head.startsWith("GIF8"))
        return {};
    const auto word = [&head](int at) { return int(quint8(head[at])) | int(quint8(head[at + 1])) << 8; };
    return {word(6), word(8)};
}

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString temporaryFolder()
{
    return QDir(qEnvironmentVariable("TMPDIR")).canonicalPath();
}

// What the runs left in the user's private temporary folder (an empty folder may stay).
QStringList leftInPrivateFolder()
{
    QStringList left;
    for (const QString& folder : QDir(temporaryFolder()).entryList({"vellumcast-*"}, QDir::Dirs))
        left += filesBelow(temporaryFolder() + '/' + folder);
    return left;
}

} // namespace

class TestBatchCommand : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString tree_;

    QString path(const QString& relative) const { return dir_.filePath(relative); }

    // A folder of two documents whose pages are there and up to date: a run over it with
    // --skip-up-to-date starts no tool.
    QString upToDateFolder()
    {
        const QString folder = path("up-to-date");
        if (!QFile::exists(folder + "/two_2.gif")) {
            QDir().mkpath(folder);
            DocxBuilder().writeTo(folder + "/one.docx");
            DocxBuilder().pages(2).writeTo(folder + "/two.docx");
            if (runBatch({"-q", folder}).status != 0)
                qFatal("the up-to-date folder could not be converted");
        }
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        tree_ = path("tree");
        QVERIFY(QDir().mkpath(tree_ + "/sub"));
        QVERIFY(DocxBuilder().writeTo(tree_ + "/one.docx"));
        QVERIFY(DocxBuilder().pages(3).writeTo(tree_ + "/three.docx"));
        QVERIFY(DocxBuilder().writeTo(tree_ + "/sub/deep.docx"));
        QVERIFY(DocxBuilder().writeTo(tree_ + "/~$one.docx")); // a lock file of a word processor
        QFile text(tree_ + "/notes.txt");
        QVERIFY(text.open(QIODevice::WriteOnly));
    }

    // Names as the window gives them, the folder scan's skip rules, the report, and marks
    // that name the document.
    void convertsATree()
    {
        const QString out = path("out-tree");
        const QString report = path("tree.jsonl");
        const Ran ran = runBatch({"-o", out, "--report", report, "-j", "2", tree_});
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QCOMPARE(filesBelow(out), QStringList({"one.gif", "three_1.gif", "three_2.gif", "three_3.gif"}));
        const QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.size(), 2);
        const QJsonObject three = lines.value(tree_ + "/three.docx");
        QCOMPARE(three.value("status").toString(), QString("converted"));
        QCOMPARE(three.value("pages").toInt(), 3);
        QCOMPARE(three.value("outputs").toArray().first().toString(), out + "/three_1.gif");
        const MarkedFile page = LookAt(out + "/three_2.gif");
        QVERIFY(page.mark);
        QCOMPARE(page.mark->page, 2u);
        QCOMPARE(page.mark->pages, 3u);
        QVERIFY(IsOwnPage(page, *SourceDigest(tree_ + "/three.docx")));
        QVERIFY2(ran.out.contains("2 converted, 0 up to date, 0 failed, 0 refused; 4 pages"), qPrintable(ran.out));

        // Into every folder below, and beside each document without -o.
        const Ran deep = runBatch({"-r", "-q", tree_ + "/sub"});
        QCOMPARE(deep.status, 0);
        QCOMPARE(deep.out, QString());
        QVERIFY(QFile::exists(tree_ + "/sub/deep.gif"));
        QVERIFY(QFile::remove(tree_ + "/sub/deep.gif"));
    }

    void badPathsAreNamedWhileTheRestConverts()
    {
        const QString out = path("out-bad");
        const QString report = path("bad.jsonl");
        const Ran ran = runBatch({"-o", out, "--report", report, path("missing.docx"), tree_ + "/notes.txt", "-"},
                                 QFile::encodeName(tree_ + "/one.docx\n\n"));
        QCOMPARE(ran.status, 1);
        QVERIFY2(ran.err.contains(path("missing.docx") + ": not converted: no such file or folder"), qPrintable(ran.err));
        QVERIFY2(ran.err.contains(tree_ + "/notes.txt: not converted: not a .docx document"), qPrintable(ran.err));
        QCOMPARE(filesBelow(out), QStringList({"one.gif"}));
        const QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.value(path("missing.docx")).value("status").toString(), QString("failed"));
        QCOMPARE(lines.value(tree_ + "/one.docx").value("status").toString(), QString("converted"));
    }

    void usageErrorsConvertNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--colour", "TREE"};
        QTest::newRow("no paths") << QStringList{"-r"};
        QTest::newRow("bad shard") << QStringList{"--shard", "3/2", "TREE"};
        QTest::newRow("output folder is a file") << QStringList{"-o", "TREE/notes.txt", "TREE"};
    }

    void usageErrorsConvertNothing()
    {
        QFETCH(QStringList, arguments);
        arguments.replaceInStrings("TREE", tree_);
        const QStringList before = filesBelow(tree_);
        const Ran ran = runBatch(arguments);
        QCOMPARE(ran.status, 2);
        QCOMPARE(ran.err.count('\n'), 1);
        QVERIFY(ran.err.startsWith("vellumcast-batch: "));
        QCOMPARE(filesBelow(tree_), before);
    }

    // Options as people write them: bundled, with values attached or after "=", and "--"
    // before a path that looks like an option (here a folder named "-j").
    void commandLineAsPeopleWriteIt_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("folderName");
        QTest::newRow("-rq -j4 -o out dir") << QStringList{"-rq", "-j4", "-o", "out", "dir"} << QStringList{"a.gif", "b.gif"}
                                            << "" << "forms-bundled";
        QTest::newRow("--jobs=1 --out=out -- -j") << QStringList{"--jobs=1", "--out=out", "--", "-j"} << QStringList{"c.gif"}
                                                  << "converted: FOLDER/-j/c.docx (1 page)\n" << "forms-long";
    }

    void commandLineAsPeopleWriteIt()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, pages);
        QFETCH(QString, out);
        QFETCH(QString, folderName);
        const QString folder = path(folderName);
        QVERIFY(QDir().mkpath(folder + "/dir/sub") && QDir().mkpath(folder + "/-j"));
        QVERIFY(DocxBuilder().writeTo(folder + "/dir/a.docx"));
        QVERIFY(DocxBuilder().writeTo(folder + "/dir/sub/b.docx"));
        QVERIFY(DocxBuilder().writeTo(folder + "/-j/c.docx"));
        const Ran ran = runBatch(arguments, {}, folder);
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QCOMPARE(ran.err, QString());
        QCOMPARE(filesBelow(folder + "/out"), pages);
        out.replace("FOLDER", folder);
        QVERIFY2(out.isEmpty() ? ran.out.isEmpty() : ran.out.startsWith(out), qPrintable(ran.out));
    }

    // --report -: standard output holds the report alone, the run's line first; what the
    // command prints goes to the error stream, or nowhere with -q. The pages found up to date
    // have their sizes in the report, and none is blank.
    void reportToStandardOutput_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("lines on the error stream") << false;
        QTest::newRow("quiet") << true;
    }

    void reportToStandardOutput()
    {
        QFETCH(bool, quiet);
        const QString folder = upToDateFolder();
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const Ran ran = runBatch(QStringList{"--skip-up-to-date", "--report", "-", "-j1"} + (quiet ? QStringList{"-q"} : QStringList{})
                                 + QStringList{folder});
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        const QStringList lines = ran.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        for (const QString& line : lines) {
            QJsonParseError error{};
            QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
        }
        const QJsonObject run = QJsonDocument::fromJson(lines.first().toUtf8()).object();
        QCOMPARE(run.value("kind").toString(), QString("run"));
        QCOMPARE(run.value("paths").toArray(), QJsonArray({folder}));
        QCOMPARE(run.value("options").toObject().value("skip-up-to-date").toBool(), true);
        QCOMPARE(run.value("options").toObject().value("quiet").toBool(), quiet);
        const QDateTime started = QDateTime::fromString(run.value("started").toString(), Qt::ISODate);
        QVERIFY2(started >= before && started <= QDateTime::currentDateTime(), qPrintable(run.value("started").toString()));

        const QHash<QString, QJsonObject> documents = [&] {
            QHash<QString, QJsonObject> byName;
            for (const QJsonObject& object : reportObjects(ran.out.toUtf8(), "document"))
                byName.insert(QFileInfo(object.value("source").toString()).fileName(), object);
            return byName;
        }();
        QCOMPARE(documents.size(), 2);
        const QJsonObject two = documents.value("two.docx");
        QCOMPARE(two.value("status").toString(), QString("up-to-date"));
        QVERIFY(QDateTime::fromString(two.value("finished").toString(), Qt::ISODate) >= started);
        QCOMPARE(two.value("page_pixels").toArray().size(), 2);
        QCOMPARE(two.value("page_pixels").toArray()[1], QJsonValue(QJsonArray{gifSize(folder + "/two_2.gif").width(),
                                                                               gifSize(folder + "/two_2.gif").height()}));
        QCOMPARE(two.value("blank_pages").toArray(), QJsonArray());

        if (quiet) {
            QCOMPARE(ran.err, QString());
        } else {
            QVERIFY2(ran.err.startsWith("up-to-date: " + folder + "/one.docx (1 page)\nup-to-date: " + folder + "/two.docx (2 pages)\n"),
                     qPrintable(ran.err));
            QVERIFY2(ran.err.contains("\n0 converted, 2 up to date, 0 failed, 0 refused; 0 pages in "), qPrintable(ran.err));
        }
    }

    // A folder that gives nothing: one line naming -r when folders below it hold documents,
    // and "no documents found" rather than a row of zeros; no failure either way.
    void foldersWithoutDocuments_data()
    {
        QTest::addColumn<QString>("below"); // a document in a folder below, or nothing
        QTest::addColumn<QString>("err");
        QTest::newRow("documents only below, without -r")
            << "sub/deeper/a.docx" << "vellumcast-batch: FOLDER holds no .docx document itself, only in folders below it: "
                                      "-r takes those too\n";
        QTest::newRow("an empty folder") << "" << "";
        QTest::newRow("only other files") << "notes.txt" << "";
    }

    void foldersWithoutDocuments()
    {
        QFETCH(QString, below);
        QFETCH(QString, err);
        const QString folder = path("nothing-" + QString(QTest::currentDataTag()).replace(' ', '-').replace(',', '-'));
        QVERIFY(QDir().mkpath(folder + "/sub/deeper"));
        if (!below.isEmpty())
            QVERIFY(DocxBuilder().writeTo(folder + "/" + below));
        const Ran ran = runBatch({folder});
        QCOMPARE(ran.status, 0);
        QCOMPARE(ran.out, QString("no documents found\n"));
        QCOMPARE(ran.err, err.replace("FOLDER", folder));
    }

    // --keep-tree: every folder's report.docx keeps its pages, in folders made as mkdir
    // makes them; without it, the same names meet and the refusal names the option. A run
    // with --skip-up-to-date finds the pages where they went.
    void keepTreeKeepsSameNamesApart()
    {
        const QString archive = path("archive");
        for (const char* folder : {"", "/2019", "/2019/q1"}) {
            QVERIFY(QDir().mkpath(archive + folder));
            QVERIFY(DocxBuilder().writeTo(archive + folder + "/report.docx"));
        }
        const QString out = path("archive-pages");
        const QString report = path("archive.jsonl");
        QProcess process;
        process.setChildProcessModifier([] { ::umask(027); });
        process.start(QStringLiteral(VELLUMCAST_BATCH), {"-r", "--keep-tree", "-j", "2", "-o", out, "--report", report, archive});
        QVERIFY(process.waitForFinished(600000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QCOMPARE(filesBelow(out), QStringList({"2019/q1/report.gif", "2019/report.gif", "report.gif"}));
        for (const char* folder : {"/2019", "/2019/q1"})
            QCOMPARE(QFileInfo(out + folder).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                          | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser
                                                                          | QFile::ReadGroup | QFile::ExeGroup);
        const QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.value(archive + "/2019/q1/report.docx").value("outputs").toArray(), QJsonArray({out + "/2019/q1/report.gif"}));
        QCOMPARE(reportObjects(contentOf(report), "run").first().value("options").toObject().value("keep-tree").toBool(), true);

        const Ran again = runBatch({"-r", "--keep-tree", "--skip-up-to-date", "-o", out, archive});
        QVERIFY2(again.status == 0, qPrintable(again.err));
        QVERIFY2(again.out.contains("0 converted, 3 up to date"), qPrintable(again.out));

        const Ran flat = runBatch({"-r", "-q", "-o", path("archive-flat"), archive});
        QCOMPARE(flat.status, 1);
        // The first in list order (sorted by path) keeps the name.
        QCOMPARE(flat.err, QStringLiteral("vellumcast-batch: %1/2019/report.docx: refused: its pages would replace those of "
                                          "%1/2019/q1/report.docx (--keep-tree puts each into a folder like its own)\n"
                                          "vellumcast-batch: %1/report.docx: refused: its pages would replace those of "
                                          "%1/2019/q1/report.docx (--keep-tree puts each into a folder like its own)\n")
                               .arg(archive));
    }

    // A folder below the output folder is never taken through a link, nor when it is a file
    // or another account's: that document is not converted, its cause names the folder, and
    // nothing is written where the link leads.
    void keepTreeTakesOnlyOwnFolders_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a link") << "link" << "OUT/2019 is a symbolic link; pages are never written through one";
        QTest::newRow("a link below a folder made") << "deep link" << "OUT/2019/q1 is a symbolic link; pages are never written through one";
        QTest::newRow("a file") << "file" << "OUT/2019 is not a folder";
        QTest::newRow("another account's folder") << "foreign" << "the folder OUT/2019 belongs to another account";
    }

    void keepTreeTakesOnlyOwnFolders()
    {
        QFETCH(QString, planted);
        QFETCH(QString, cause);
        if (planted == "foreign" && ::geteuid() != 0)
            QSKIP("only root can give a folder to another account");
        const QString folder = path("planted-" + QString(planted).replace(' ', '-'));
        const QString archive = folder + "/archive";
        QVERIFY(QDir().mkpath(archive + "/2019/q1"));
        QVERIFY(DocxBuilder().writeTo(archive + "/2019/q1/report.docx"));
        const QString out = folder + "/out";
        const QString elsewhere = folder + "/elsewhere";
        QVERIFY(QDir().mkpath(elsewhere + "/q1") && QDir().mkpath(out));
        if (planted == "link") {
            QVERIFY(QFile::link(elsewhere, out + "/2019"));
        } else if (planted == "deep link") {
            QVERIFY(QDir().mkpath(out + "/2019"));
            QVERIFY(QFile::link(elsewhere + "/q1", out + "/2019/q1"));
        } else if (planted == "file") {
            QFile file(out + "/2019");
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(out + "/2019"));
            QCOMPARE(::chown(QFile::encodeName(out + "/2019").constData(), 65534, 65534), 0);
        }
        const QString report = folder + "/report.jsonl";
        const Ran ran = runBatch({"-r", "--keep-tree", "-o", out, "--report", report, archive});
        QCOMPARE(ran.status, 1);
        cause.replace("OUT", out);
        QCOMPARE(ran.err, "vellumcast-batch: " + archive + "/2019/q1/report.docx: not converted: " + cause + "\n");
        QCOMPARE(readReport(report).value(archive + "/2019/q1/report.docx").value("cause").toString(), cause);
        QCOMPARE(filesBelow(elsewhere), QStringList());
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"q1"}));
    }

    // Each row of a converted document tells its pages' sizes in pixels, as the GIFs put in
    // place have them, and which pages are one colour only; found up to date, the same.
    void reportTellsPageSizesAndBlankPages()
    {
        const QString folder = path("sizes");
        QVERIFY(QDir().mkpath(folder));
        // Portrait, an empty portrait page, then landscape.
        QVERIFY(DocxBuilder().pages(3).emptyPage(2).turnedFrom(3).writeTo(folder + "/turned.docx"));
        const QString report = path("sizes.jsonl");
        for (const bool skip : {false, true}) {
            const Ran ran = runBatch(QStringList{"-q", "--report", report} + (skip ? QStringList{"--skip-up-to-date"} : QStringList{})
                                     + QStringList{folder});
            QVERIFY2(ran.status == 0, qPrintable(ran.err));
            const QJsonObject row = readReport(report).value(folder + "/turned.docx");
            QCOMPARE(row.value("status").toString(), QString(skip ? "up-to-date" : "converted"));
            const QJsonArray outputs = row.value("outputs").toArray();
            QCOMPARE(outputs.size(), 3);
            QJsonArray expected;
            for (const QJsonValue& output : outputs) {
                const QSize size = gifSize(output.toString());
                expected.append(QJsonArray{size.width(), size.height()});
            }
            QCOMPARE(row.value("page_pixels").toArray(), expected);
            const QSize first = gifSize(outputs[0].toString());
            const QSize third = gifSize(outputs[2].toString());
            QVERIFY2(first.width() < first.height() && third.width() > third.height(),
                     qPrintable(QStringLiteral("%1x%2, %3x%4").arg(first.width()).arg(first.height()).arg(third.width()).arg(third.height())));
            QCOMPARE(row.value("blank_pages").toArray(), QJsonArray({2}));
        }
    }

    // Only the document that changed is converted again; the other's pages stay as they are.
    void skipUpToDateConvertsOnlyTheTouched()
    {
        const QString folder = path("skip");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(DocxBuilder().writeTo(folder + "/kept.docx"));
        QVERIFY(DocxBuilder().pages(2).writeTo(folder + "/touched.docx"));
        QCOMPARE(runBatch({"--skip-up-to-date", folder}).status, 0);
        const qint64 kept = inodeOf(folder + "/kept.gif");
        const qint64 touched = inodeOf(folder + "/touched_2.gif");
        QVERIFY(kept > 0 && touched > 0);

        QFile file(folder + "/touched.docx");
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(-60), QFileDevice::FileModificationTime));
        file.close();
        const QString report = path("skip.jsonl");
        const Ran ran = runBatch({"--skip-up-to-date", "--report", report, folder});
        QCOMPARE(ran.status, 0);
        const QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.value(folder + "/kept.docx").value("status").toString(), QString("up-to-date"));
        QCOMPARE(lines.value(folder + "/kept.docx").value("pages").toInt(), 1);
        QCOMPARE(lines.value(folder + "/touched.docx").value("status").toString(), QString("converted"));
        QCOMPARE(inodeOf(folder + "/kept.gif"), kept);
        QVERIFY(inodeOf(folder + "/touched_2.gif") != touched);
    }

    // A document that crashes its job's engine service costs nothing but that service: the
    // tool converts it on its own, and the job gets a fresh service for the documents after it.
    // The jobs hand their documents to their service; a service that goes in the middle of
    // one (LibreOffice crashing on it, or the service killed after its first page) costs no
    // document: the tool converts that one alone, with nothing of the service's pages left,
    // and a fresh service takes the documents after it.
    void crashingServiceCostsNoDocument_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("crash while printing") << "crash" << QStringList{"b_crash.gif"};
        QTest::newRow("gone after the first page") << "vanish" << QStringList{"b_vanish_1.gif", "b_vanish_2.gif"};
    }

    void crashingServiceCostsNoDocument()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, pages);
        const QString folder = path(word);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(DocxBuilder().text("vellumcast-test:" + word + ". A page.").pages(pages.size())
                    .writeTo(folder + "/b_" + word + ".docx"));
        for (const char* name : {"a.docx", "c.docx", "d.docx", "e.docx"})
            QVERIFY(DocxBuilder().writeTo(folder + "/" + name));
        const QString report = path(word + ".jsonl");
        const QString log = path(word + ".log");
        QProcess process;
        startLogged(process, {"-j", "1", "--report", report, folder}, log);
        QVERIFY(process.waitForFinished(600000));
        QCOMPARE(process.exitCode(), 0);
        const QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.size(), 5);
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            QCOMPARE(it->value("status").toString(), QString("converted"));
        // The crashed service, and a fresh one for the documents after it.
        QFile served(log);
        QVERIFY(served.open(QIODevice::ReadOnly));
        QSet<QByteArray> services;
        for (const QByteArray& line : served.readAll().split('\n'))
            if (!line.isEmpty())
                services.insert(line.split(' ').value(0));
        QVERIFY(services.size() >= 2);
        QCOMPARE(lines.value(folder + "/b_" + word + ".docx").value("outputs").toArray().size(), pages.size());
        const QStringList expected = QStringList{"a.docx", "a.gif", "b_" + word + ".docx", "c.docx", "c.gif",
                                                 "d.docx", "d.gif", "e.docx", "e.gif"} + pages;
        QStringList all = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        all.sort();
        QCOMPARE(all, sortedExpected);
        QCOMPARE(processesFrom(temporaryFolder()), QStringList());
        QVERIFY2(leftInPrivateFolder().isEmpty(), qPrintable(leftInPrivateFolder().join('\n')));
    }

    // Each converted document names the fonts it asks for that the system lacks, with what
    // printed them and whether that one has their widths: in the report, on its line, and in
    // the summary's count of documents whose lines may move. With --require-fonts a document
    // whose stand-in may move lines fails with its fonts named, and none of its pages are
    // written; the others convert as before.
    void fontsAreReported()
    {
        const QString folder = path("fonts");
        QVERIFY(QDir().mkpath(folder));
        const QStringList names{"a_missing", "b_calibri", "c_embedded", "d_theme"};
        const QList<FontDocument> documents = fontDocuments();
        for (qsizetype i = 0; i < documents.size(); ++i)
            writtenFile(folder + "/" + names[i] + ".docx", documents[i].bytes);
        const auto font = [](const char* requested, const char* used, bool metric) {
            return QJsonObject{{"requested", requested}, {"used", used}, {"metric_compatible", metric}};
        };

        const QString report = path("fonts.jsonl");
        const Ran run = runBatch({"-j", "1", "--report", report, "-o", path("fonts-out"), folder});
        QCOMPARE(run.status, 0);
        QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.value(folder + "/a_missing.docx").value("fonts").toArray(),
                 QJsonArray({font("Vellumcast Missing Sans", "Noto Sans", false)}));
        QCOMPARE(lines.value(folder + "/b_calibri.docx").value("fonts").toArray(), QJsonArray({font("Calibri", "Carlito", true)}));
        QCOMPARE(lines.value(folder + "/c_embedded.docx").value("fonts").toArray(), QJsonArray());
        QCOMPARE(lines.value(folder + "/d_theme.docx").value("fonts").toArray(), QJsonArray({font("Cambria", "Caladea", true)}));
        QVERIFY2(run.out.contains("converted: " + folder + "/a_missing.docx (1 page; fonts: Vellumcast Missing Sans -> Noto Sans)\n"),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains("converted: " + folder + "/b_calibri.docx (1 page; fonts: Calibri -> Carlito (same widths))\n"),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains("converted: " + folder + "/c_embedded.docx (1 page)\n"), qPrintable(run.out));
        QVERIFY2(run.out.contains("\n4 converted, 0 up to date, 0 failed, 0 refused, 1 with fonts that may move lines; 4 pages in "),
                 qPrintable(run.out));

        const QString required = path("fonts-required.jsonl");
        const Ran strict = runBatch({"-j", "1", "--require-fonts", "--report", required, "-o", path("fonts-required"), folder});
        QCOMPARE(strict.status, 1);
        lines = readReport(required);
        QCOMPARE(lines.value(folder + "/a_missing.docx").value("status").toString(), QString("failed"));
        QCOMPARE(lines.value(folder + "/a_missing.docx").value("cause").toString(),
                 QString("needs fonts that are not installed: Vellumcast Missing Sans (printed with Noto Sans)"));
        for (const char* name : {"/b_calibri.docx", "/c_embedded.docx", "/d_theme.docx"})
            QCOMPARE(lines.value(folder + name).value("status").toString(), QString("converted"));
        QCOMPARE(QDir(path("fonts-required")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"b_calibri.gif", "c_embedded.gif", "d_theme.gif"}));
    }

    // A document that takes longer than the time limit ends with its service and is named
    // with the limit; the documents after it convert with a fresh service, and nothing of the
    // run is left.
    void timeLimitEndsTheDocument()
    {
        const QString folder = path("limit");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(DocxBuilder().text("vellumcast-test:hang. A page.").writeTo(folder + "/a_hang.docx"));
        QVERIFY(DocxBuilder().writeTo(folder + "/b.docx"));
        const QString report = path("limit.jsonl");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELLUMCAST_TOOL_TIMEOUT", "3");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELLUMCAST_BATCH), {"-q", "-j", "1", "--report", report, folder});
        QVERIFY(process.waitForFinished(300000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.value(folder + "/a_hang.docx").value("status").toString(), QString("failed"));
        QCOMPARE(lines.value(folder + "/a_hang.docx").value("cause").toString(), QString("gave up after 3 seconds"));
        QCOMPARE(lines.value(folder + "/b.docx").value("status").toString(), QString("converted"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"a_hang.docx", "b.docx", "b.gif"}));
        QCOMPARE(processesFrom(temporaryFolder()), QStringList());
        QVERIFY2(leftInPrivateFolder().isEmpty(), qPrintable(leftInPrivateFolder().join('\n')));
    }

    // SIGINT while a document is in progress: the tools and services end, the report names
    // what was not converted, and nothing of the run stays in the temporary folder. A second
    // SIGINT, once the services have been asked to end (one of them still busy with the
    // hanging document), ends the run at once and leaves nothing either. SIGHUP (a dropped
    // connection) is a stop like the others.
    void interruptLeavesNothing_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QString>("folderName");
        QTest::newRow("one SIGINT") << int(SIGINT) << false << "stop";
        QTest::newRow("a second SIGINT") << int(SIGINT) << true << "stop-twice";
        QTest::newRow("SIGHUP") << int(SIGHUP) << false << "stop-hangup";
    }

    void interruptLeavesNothing()
    {
        QFETCH(int, signal);
        QFETCH(bool, twice);
        QFETCH(QString, folderName);
        const QString folder = path(folderName);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(DocxBuilder().writeTo(folder + "/a.docx"));
        QVERIFY(DocxBuilder().text("vellumcast-test:hang. A page.").writeTo(folder + "/b.docx"));
        QVERIFY(DocxBuilder().writeTo(folder + "/c.docx"));
        const QString report = folder + ".jsonl";
        const QString log = folder + ".log";
        QProcess process;
        startLogged(process, {"-j", "1", "--report", report, folder}, log);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile(log).exists() && [&] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(" hang");
        }(), 120000);
        ::kill(pid_t(process.processId()), signal);
        if (twice) {
            // The documents never started are reported right before the services are asked to end.
            QTRY_VERIFY_WITH_TIMEOUT(readReport(report).contains(folder + "/c.docx"), 60000);
            ::kill(pid_t(process.processId()), signal);
        }
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        const QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.value(folder + "/a.docx").value("status").toString(), QString("converted"));
        // The one in progress was not converted; the one after it never started.
        QCOMPARE(lines.value(folder + "/b.docx").value("status").toString(), QString("failed"));
        QCOMPARE(lines.value(folder + "/c.docx").value("status").toString(), QString("not-started"));
        QCOMPARE(lines.value(folder + "/c.docx").value("outputs").toArray(), QJsonArray());
        if (!twice) {
            const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
            QVERIFY2(out.contains("\n1 converted, 0 up to date, 1 failed, 0 refused, 1 not started; 1 page in "), qPrintable(out));
            QVERIFY2(!out.contains("c.docx"), qPrintable(out));
        }
        QVERIFY(!QFile::exists(folder + "/b.gif"));
        QCOMPARE(processesFrom(temporaryFolder()), QStringList());
        QVERIFY2(leftInPrivateFolder().isEmpty(), qPrintable(leftInPrivateFolder().join('\n')));
    }

    // When the engine service cannot start (too few descriptors for its pipes, for LibreOffice
    // or for the fork), the run neither waits for ever nor ignores a stop: each document is
    // converted by the tool alone or fails with a cause, and nothing is left behind.
    void serviceThatCannotStartCostsNoWait_data()
    {
        QTest::addColumn<int>("descriptors");
        for (int limit = 17; limit <= 21; ++limit)
            QTest::addRow("ulimit -n %d", limit) << limit;
    }

    void serviceThatCannotStartCostsNoWait()
    {
        QFETCH(int, descriptors);
        const QString report = path(QStringLiteral("limit%1.jsonl").arg(descriptors));
        QProcess process;
        // LibreOffice itself may hang when it runs out of descriptors: the tool's time limit
        // then ends the document, with a cause.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELLUMCAST_TOOL_TIMEOUT", "30");
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([descriptors] {
            const rlimit limit{rlim_t(descriptors), rlim_t(descriptors)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        process.start(QStringLiteral(VELLUMCAST_BATCH), {"-j", "1", "--report", report, "-o",
                                                         path(QStringLiteral("out-limit%1").arg(descriptors)), tree_ + "/one.docx"});
        // Without an answer for the job the run would wait here for ever.
        QVERIFY2(process.waitForFinished(300000), "the run waits for a service that never came");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QJsonObject line = readReport(report).value(tree_ + "/one.docx");
        if (process.exitCode() == 1) {
            QCOMPARE(line.value("status").toString(), QString("failed"));
            QVERIFY(!line.value("cause").toString().isEmpty());
        } else {
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(line.value("status").toString(), QString("converted"));
        }
        QCOMPARE(processesFrom(temporaryFolder()), QStringList());
        QVERIFY2(leftInPrivateFolder().isEmpty(), qPrintable(leftInPrivateFolder().join('\n')));
    }

    // A stop while a job still waits for its service to get ready ends the run now, not
    // once LibreOffice has started or the service has been given up.
    void stopWhileTheServiceStarts()
    {
        const QString report = path("stall.jsonl");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELLUMCAST_SERVICE_TEST_STALL", "1");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELLUMCAST_BATCH), {"-j", "1", "--report", report, "-o", path("out-stall"), tree_ + "/one.docx"});
        QTRY_VERIFY_WITH_TIMEOUT(processesFrom(temporaryFolder()).join(' ').contains("vellumcast-service"), 60000);
        ::kill(pid_t(process.processId()), SIGTERM);
        // Well within the minute after which a service that is not ready is given up.
        QVERIFY2(process.waitForFinished(30000), "the stop waited for the service");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 143);
        const QJsonObject line = readReport(report).value(tree_ + "/one.docx");
        QCOMPARE(line.value("status").toString(), QString("failed"));
        QCOMPARE(line.value("cause").toString(), QString("the run was stopped before it was converted"));
        QCOMPARE(processesFrom(temporaryFolder()), QStringList());
        QVERIFY2(leftInPrivateFolder().isEmpty(), qPrintable(leftInPrivateFolder().join('\n')));
    }

    // Killed outright, the command takes its tools and services with it (a tool busy on a
    // document its service hangs on would otherwise wait for its time limit). What the kill
    // left in the private folder goes with the next run.
    void killedCommandTakesItsChildren()
    {
        const QString folder = path("killed");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(DocxBuilder().text("vellumcast-test:hang. A page.").writeTo(folder + "/hang.docx"));
        const QString log = folder + ".log";
        QProcess process;
        startLogged(process, {"-j", "1", folder}, log);
        QTRY_VERIFY_WITH_TIMEOUT(contentOf(log).contains(" hang"), 120000);
        QVERIFY(!processesFrom(temporaryFolder()).isEmpty());
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished(60000));
        QTRY_VERIFY_WITH_TIMEOUT(processesFrom(temporaryFolder()).isEmpty(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(temporaryFolder()).entryList({"vellumcast-run-*"}, QDir::Dirs | QDir::Hidden), QStringList(),
                                  60000);
        QCOMPARE(filesBelow(folder), QStringList({"hang.docx"}));

        QVERIFY(QFile::remove(folder + "/hang.docx"));
        QVERIFY(DocxBuilder().writeTo(folder + "/after.docx"));
        QCOMPARE(runBatch({"-q", folder}).status, 0);
        QVERIFY2(leftInPrivateFolder().isEmpty(), qPrintable(leftInPrivateFolder().join('\n')));
    }

    // While the command waits for something outside (paths that never come, a report FIFO
    // nobody reads), SIGINT and SIGTERM end it; nothing has started yet.
    void stopWhileWaitingForInput_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<int>("signal");
        QTest::newRow("standard input that sends nothing, SIGINT") << false << int(SIGINT);
        QTest::newRow("standard input that sends nothing, SIGTERM") << false << int(SIGTERM);
        QTest::newRow("a report FIFO nobody reads, SIGTERM") << true << int(SIGTERM);
    }

    void stopWhileWaitingForInput()
    {
        QFETCH(bool, fifo);
        QFETCH(int, signal);
        const QString report = path(QStringLiteral("waiting-%1.fifo").arg(QTest::currentDataTag()).replace(' ', '-'));
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(report).constData(), 0600), 0);
        QProcess process;
        process.start(QStringLiteral(VELLUMCAST_BATCH), fifo ? QStringList{"--report", report, tree_ + "/one.docx"} : QStringList{"-"});
        QVERIFY(process.waitForStarted());
        const qint64 pid = process.processId();
        if (fifo)
            QTRY_VERIFY_WITH_TIMEOUT(waitsIn(pid, SYS_openat), 60000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(waitsIn(pid, SYS_read, 0), 60000);
        ::kill(pid_t(pid), signal);
        QVERIFY2(process.waitForFinished(60000), "the stop was not heard");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 128 + signal);
        QCOMPARE(processesFrom(temporaryFolder()), QStringList());
    }

    // `| head -1`: the reader goes after the first line, and the run converts on to the end.
    void closedOutputPipeIsNoReasonToStop()
    {
        const QString folder = path("head");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(DocxBuilder().writeTo(folder + "/a.docx"));
        QVERIFY(DocxBuilder().pages(2).writeTo(folder + "/b.docx"));
        const Ran ran = runInShell("\"$@\" | head -1", {"-j", "1", folder}, folder);
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QCOMPARE(ran.out, "converted: " + folder + "/a.docx (1 page)\n");
        QCOMPARE(filesBelow(folder), QStringList({"a.docx", "a.gif", "b.docx", "b_1.gif", "b_2.gif"}));
        QCOMPARE(processesFrom(temporaryFolder()), QStringList());
        QVERIFY2(leftInPrivateFolder().isEmpty(), qPrintable(leftInPrivateFolder().join('\n')));
    }

    // One document as "report.docx" and through a link beside it: converted once, under
    // the first name in list order, and the other named as the same document, which is no
    // failure. A path given twice is still one entry.
    void sameDocumentUnderTwoNamesIsNamed()
    {
        const QString folder = path("duplicate");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(DocxBuilder().writeTo(folder + "/report.docx"));
        QVERIFY(QFile::link("report.docx", folder + "/Archive-link.docx"));
        const QString report = path("duplicate.jsonl");
        const Ran ran = runBatch({"--report", report, folder, folder + "/report.docx", folder + "/Archive-link.docx"});
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        const QString same = "the same document as " + folder + "/Archive-link.docx";
        QCOMPARE(ran.out.count(folder + "/report.docx"), 1);
        QVERIFY2(ran.out.contains("duplicate: " + folder + "/report.docx (" + same + ")\n"), qPrintable(ran.out));
        QVERIFY2(ran.out.contains("1 converted, 0 up to date, 0 failed, 0 refused, 1 duplicate; 1 page in"), qPrintable(ran.out));
        QCOMPARE(ran.err, QString());
        const QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.value(folder + "/Archive-link.docx").value("status").toString(), QString("converted"));
        QCOMPARE(lines.value(folder + "/report.docx").value("status").toString(), QString("duplicate"));
        QCOMPARE(lines.value(folder + "/report.docx").value("cause").toString(), same);
        QCOMPARE(contentOf(report).count('\n'), 3); // the run's line and the two documents'

    }

    // The report never takes the place of a document: a .docx name (a shell's pattern after
    // --report hands it the first document), a second name of a listed document, a file that
    // a listed link leads to. One line, exit status 2, every file as it was.
    void reportOntoADocumentIsAUsageError_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a .docx name") << "docx";
        QTest::newRow("a .DOCX name") << "DOCX";
        QTest::newRow("a hard link to a listed document") << "hard";
        QTest::newRow("a file a listed link leads to") << "linked";
    }

    void reportOntoADocumentIsAUsageError()
    {
        QFETCH(QString, kind);
        const QString folder = path("report-onto-" + kind);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(DocxBuilder().writeTo(folder + "/a.docx"));
        QVERIFY(DocxBuilder().pages(2).writeTo(folder + "/b.docx"));
        QString reportPath = folder + "/a.docx";
        if (kind == "DOCX") {
            QVERIFY(QFile::rename(folder + "/a.docx", folder + "/A.DOCX"));
            reportPath = folder + "/A.DOCX";
        } else if (kind == "hard") {
            reportPath = folder + "/report.jsonl";
            QCOMPARE(::link(QFile::encodeName(folder + "/a.docx").constData(), QFile::encodeName(reportPath).constData()), 0);
        } else if (kind == "linked") {
            reportPath = folder + "/report.jsonl";
            QVERIFY(QFile::rename(folder + "/a.docx", reportPath));
            QVERIFY(QFile::link("report.jsonl", folder + "/a.docx"));
        }
        QHash<QString, QByteArray> before;
        for (const QString& file : filesBelow(folder))
            before.insert(file, contentOf(folder + "/" + file));
        const Ran ran = runBatch({"-q", "--report", reportPath, folder});
        QCOMPARE(ran.status, 2);
        QCOMPARE(ran.err.count('\n'), 1);
        QVERIFY2(ran.err.startsWith("vellumcast-batch: ") && ran.err.contains(reportPath), qPrintable(ran.err));
        QStringList names = before.keys();
        names.sort();
        QCOMPARE(filesBelow(folder), names);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(contentOf(folder + "/" + it.key()) == it.value(), qPrintable(it.key()));
    }

    // A link at the report's name is replaced by the report, never written through: what it
    // led to stays as it was (a listed document, any file, nothing).
    void reportReplacesALink_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a link to a listed document") << "DOCUMENT";
        QTest::newRow("a link to another file") << "other.txt";
        QTest::newRow("a dangling link") << "nowhere.txt";
    }

    void reportReplacesALink()
    {
        QFETCH(QString, target);
        const QString folder = upToDateFolder();
        const QString links = path("links-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(links));
        QFile other(links + "/other.txt");
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("kept\n") == 5);
        other.close();
        target.replace("DOCUMENT", folder + "/one.docx");
        const QByteArray document = contentOf(folder + "/one.docx");
        const QString report = links + "/report.jsonl";
        QVERIFY(QFile::link(target, report));
        const Ran ran = runBatch({"-q", "--skip-up-to-date", "--report", report, folder});
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QVERIFY(!isLink(report));
        QCOMPARE(readReport(report).size(), 2);
        QCOMPARE(contentOf(folder + "/one.docx"), document);
        QCOMPARE(contentOf(links + "/other.txt"), QByteArray("kept\n"));
        QVERIFY(!QFile::exists(links + "/nowhere.txt"));
        QCOMPARE(QDir(links).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"other.txt", "report.jsonl"}));
    }

    // A report into a pipe or a terminal keeps working: /dev/stdout, a shell's >(...) (a link
    // into /proc), a FIFO.
    void reportIntoAStream_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("/dev/stdout into a pipe") << "\"$@\" --report /dev/stdout | grep -F '\"status\"' > seen";
        QTest::newRow("a shell's process substitution") << "\"$@\" --report >(cat > seen); wait $!";
        QTest::newRow("a FIFO") << "rm -f fifo; mkfifo fifo; cat fifo > seen & \"$@\" --report fifo; wait $!";
    }

    void reportIntoAStream()
    {
        QFETCH(QString, script);
        const QString folder = upToDateFolder();
        const QString work = path("stream-" + QString(QTest::currentDataTag()).replace(' ', '-').replace('/', '-'));
        QVERIFY(QDir().mkpath(work));
        const Ran ran = runInShell(script, {"--skip-up-to-date", folder}, work);
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QCOMPARE(readReport(work + "/seen").value(folder + "/one.docx").value("status").toString(), QString("up-to-date"));
        QCOMPARE(readReport(work + "/seen").size(), 2);
    }

    // A report that cannot be written is said once, and the run ends with 1.
    void unwritableReportIsSaidOnce()
    {
        const QString folder = upToDateFolder();
        const Ran ran = runBatch({"--skip-up-to-date", "--report", "/dev/full", folder});
        QCOMPARE(ran.status, 1);
        QCOMPARE(ran.err, QString("vellumcast-batch: cannot write the report /dev/full: No space left on device\n"));
        QVERIFY2(ran.out.contains("0 converted, 2 up to date, 0 failed, 0 refused"), qPrintable(ran.out));
    }

    // A name is bytes (a Latin-1 "\xe9" on its own is no valid UTF-8), in a folder given, in
    // one found below it, on the command line or on standard input: every document is found
    // and converted, its pages take names of the same bytes, the report keeps them (as the
    // escape "\udce9", which its readers turn back into the byte) and stays JSON, the lines
    // show such a byte as "\xE9", and --skip-up-to-date knows the pages afterwards: the
    // tool's marks and the command agree on the digest of the real bytes.
    void namesAreTakenAsBytes_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QByteArrayList>("documents"); // below the row's folder; the first of two pages
        QTest::addColumn<QString>("folderName");
        QTest::newRow("a folder holding caf\\xe9.docx") << "folder" << QByteArrayList{"caf\xe9.docx"} << "bytes-folder";
        QTest::newRow("a folder part that is not UTF-8, found by -r")
            << "recursive" << QByteArrayList{"d\xe9p/a.docx"} << "bytes-recursive";
        QTest::newRow("paths as arguments") << "arguments" << QByteArrayList{"d\xe9p/caf\xe9.docx", "b\xff.docx"}
                                            << "bytes-arguments";
        QTest::newRow("standard input with -0")
            << "standard input" << QByteArrayList{"caf\xe9.docx", "d\xe9p/b\xff\n.docx"} << "bytes-input";
        QTest::newRow("accents in UTF-8") << "folder" << QByteArrayList{"caf\xc3\xa9.docx"} << "bytes-utf8";
    }

    void namesAreTakenAsBytes()
    {
        QFETCH(QString, way);
        QFETCH(QByteArrayList, documents);
        QFETCH(QString, folderName);
        const QString folder = path(folderName);
        const QByteArray top = QFile::encodeName(folder);
        // Names that are not valid UTF-8 are beyond QTemporaryDir's removal.
        const auto removeFolder = qScopeGuard([&] { std::filesystem::remove_all(top.toStdString()); });
        QVERIFY(QDir().mkpath(folder));
        ::mkdir((top + "/d\xe9p").constData(), 0755);
        for (qsizetype i = 0; i < documents.size(); ++i)
            QVERIFY(DocxBuilder().pages(i == 0 ? 2 : 1).writeTo(pathFromNative(top + '/' + documents[i])));

        const QString report = folder + "/report.jsonl";
        const QStringList options{"-j", "1", "--report", report};
        const auto run = [&](const QStringList& more) {
            if (way == "arguments") {
                // Through the shell: its quoting hands on every byte ($'\xe9').
                QString names;
                for (const QByteArray& document : documents)
                    names += " $'" + QString::fromLatin1(document.toPercentEncoding("/.-_").replace('%', "\\x")) + "'";
                return runInShell("\"$@\"" + names, options + more, folder);
            }
            if (way == "standard input")
                return runBatch(options + more + QStringList{"-0", "-"}, documents.join('\0') + '\0', folder);
            return runBatch(options + more + (way == "recursive" ? QStringList{"-r", "."} : QStringList{"."}), {}, folder);
        };

        const Ran ran = run({});
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QCOMPARE(ran.err, QString());
        const QByteArray lines = contentOf(report);
        QCOMPARE(lines.count('\n'), 1 + documents.size());
        for (qsizetype i = 0; i < documents.size(); ++i) {
            const QByteArray source = top + '/' + documents[i];
            const QByteArray stem = source.chopped(5);
            const QByteArrayList pages = i == 0 ? QByteArrayList{stem + "_1.gif", stem + "_2.gif"} : QByteArrayList{stem + ".gif"};
            for (const QByteArray& page : pages) {
                struct stat st {};
                QVERIFY2(::stat(page.constData(), &st) == 0, page.constData());
            }
            // One line of the report per document, valid JSON, naming it by its bytes.
            QJsonObject row;
            for (const QByteArray& line : lines.split('\n')) {
                QJsonParseError error{};
                const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
                QVERIFY(line.isEmpty() || error.error == QJsonParseError::NoError);
                if (nativePath(object.value("source").toString()) == source)
                    row = object;
            }
            QCOMPARE(row.value("status").toString(), QString("converted"));
            QCOMPARE(nativePath(row.value("outputs").toArray().first().toString()), pages.first());
            const QString shown = EscapedText(pathFromNative(source));
            QVERIFY2(ran.out.contains("converted: " + shown + " ("), qPrintable(ran.out));
        }
        const bool latin1 = documents.first().contains('\xe9');
        QCOMPARE(lines.contains("\\udce9"), latin1);
        QCOMPARE(ran.out.contains("\\xE9"), latin1);

        const Ran again = run({"--skip-up-to-date"});
        QVERIFY2(again.status == 0, qPrintable(again.err));
        QVERIFY2(again.out.contains(QStringLiteral("0 converted, %1 up to date").arg(documents.size())), qPrintable(again.out));
    }

    // The shares of GNU parallel together make what one unsplit run makes, file for file,
    // and convert no document twice; same-named documents are decided alike in every share.
    void sharesThroughParallel()
    {
        const QString parallel = QStandardPaths::findExecutable("parallel");
        if (parallel.isEmpty())
            QSKIP("GNU parallel is not installed");
        const QString folder = path("shares");
        for (int i = 0; i < 7; ++i) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/f%1").arg(i % 2)));
            QVERIFY(DocxBuilder().pages(1 + i % 2).writeTo(folder + QStringLiteral("/f%1/doc%2.docx").arg(i % 2).arg(i)));
        }
        QVERIFY(DocxBuilder().writeTo(folder + "/f0/same.docx"));
        QVERIFY(DocxBuilder().pages(2).writeTo(folder + "/f1/same.docx"));
        QCOMPARE(runBatch({"-r", "-o", path("whole"), folder}).status, 1); // f1/same.docx is refused

        QProcess split;
        split.setWorkingDirectory(dir_.path());
        split.start(parallel, {"--halt", "never", QStringLiteral(VELLUMCAST_BATCH), "--shard", "{}/3", "-r", "-q",
                               "--report", "share{}.jsonl", "-o", path("split"), folder, ":::", "1", "2", "3"});
        QVERIFY(split.waitForFinished(600000));
        QCOMPARE(split.exitCode(), 1); // one share had the refusal

        QCOMPARE(filesBelow(path("split")), filesBelow(path("whole")));
        for (const QString& file : filesBelow(path("whole"))) {
            QFile a(path("whole/") + file), b(path("split/") + file);
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(file));
        }
        QHash<QString, QString> statusOf;
        for (int k = 1; k <= 3; ++k) {
            const QHash<QString, QJsonObject> lines = readReport(path(QStringLiteral("share%1.jsonl").arg(k)));
            for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
                QVERIFY2(!statusOf.contains(it.key()), qPrintable(it.key()));
                statusOf.insert(it.key(), it->value("status").toString());
            }
        }
        QCOMPARE(statusOf.size(), 9);
        QCOMPARE(statusOf.value(folder + "/f0/same.docx"), QString("converted"));
        QCOMPARE(statusOf.value(folder + "/f1/same.docx"), QString("refused"));
    }
};

QTEST_GUILESS_MAIN(TestBatchCommand)
#include "test_batch_command.moc"
