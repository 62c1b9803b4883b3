// The batch command as its users run it: the real converter tool and engine, with the test
// build of the engine service (a document whose text holds "vellumcast-test:crash." crashes
// it, "vellumcast-test:hang." hangs it).

#include "conversion/PageMarks.h"
#include "tests/support/DocxBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

struct Ran {
    int status = -1;
    QString out;
    QString err;
};

Ran runBatch(const QStringList& arguments, const QByteArray& input = {}, const QString& workingFolder = {})
{
    QProcess process;
    process.setProgram(QStringLiteral(VELLUMCAST_BATCH));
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

// The report's objects by source.
QHash<QString, QJsonObject> readReport(const QString& path)
{
    QHash<QString, QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        lines.insert(object.value("source").toString(), object);
    }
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
    void crashingServiceCostsNoDocument()
    {
        const QString folder = path("crash");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(DocxBuilder().text("vellumcast-test:crash. A page.").writeTo(folder + "/b_crash.docx"));
        for (const char* name : {"a.docx", "c.docx", "d.docx", "e.docx"})
            QVERIFY(DocxBuilder().writeTo(folder + "/" + name));
        const QString report = path("crash.jsonl");
        const QString log = path("crash.log");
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
        QCOMPARE(processesFrom(temporaryFolder()), QStringList());
        QVERIFY2(leftInPrivateFolder().isEmpty(), qPrintable(leftInPrivateFolder().join('\n')));
    }

    // SIGINT while a document is in progress: the tools and services end, the report names
    // what was not converted, and nothing of the run stays in the temporary folder. A second
    // SIGINT, once the services have been asked to end (one of them still busy with the
    // hanging document), ends the run at once and leaves nothing either.
    void interruptLeavesNothing_data()
    {
        QTest::addColumn<bool>("twice");
        QTest::newRow("one SIGINT") << false;
        QTest::newRow("a second SIGINT") << true;
    }

    void interruptLeavesNothing()
    {
        QFETCH(bool, twice);
        const QString folder = path(twice ? "stop-twice" : "stop");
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
        ::kill(pid_t(process.processId()), SIGINT);
        if (twice) {
            // The documents never started are reported right before the services are asked to end.
            QTRY_VERIFY_WITH_TIMEOUT(readReport(report).contains(folder + "/c.docx"), 60000);
            ::kill(pid_t(process.processId()), SIGINT);
        }
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 130);
        const QHash<QString, QJsonObject> lines = readReport(report);
        QCOMPARE(lines.value(folder + "/a.docx").value("status").toString(), QString("converted"));
        for (const char* name : {"b.docx", "c.docx"})
            QCOMPARE(lines.value(folder + "/" + name).value("status").toString(), QString("failed"));
        QVERIFY(!QFile::exists(folder + "/b.gif"));
        QCOMPARE(processesFrom(temporaryFolder()), QStringList());
        QVERIFY2(leftInPrivateFolder().isEmpty(), qPrintable(leftInPrivateFolder().join('\n')));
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
