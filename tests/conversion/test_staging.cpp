#include "common/ErrorReport.h"
#include "conversion/EngineService.h"
#include "conversion/StagedTool.h"
#include "conversion/Staging.h"
#include "platform/EmbeddedPayload.h"
#include "platform/PrivateTempFolder.h"
#include "tests/support/FileContent.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What lies in `folder`, hidden names too.
QStringList contentsOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// True when some thread or process waits for a lock on the file with inode `inode`.
bool someoneWaitsFor(ino_t inode)
{
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray marker = ':' + QByteArray::number(quint64(inode)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("->") && line.contains(marker))
            return true;
    return false;
}

} // namespace

class TestStaging : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    const QByteArray bytes = QByteArrayLiteral("\x7f" "ELF embedded tool \0 with a zero byte");

private slots:
    // Two runs share one staged tool: each is handed the same programs and a request for the
    // staged tool with its output dropped; the first to end leaves everything to the other,
    // the last removes the tool, the engine, the service (whether it was staged or not) and
    // the lock file, and nothing else.
    void stagedToolIsSharedAndRemovedByTheLast_data()
    {
        QTest::addColumn<bool>("withService");
        QTest::newRow("with the service") << true;
        QTest::newRow("without the service") << false;
    }

    void stagedToolIsSharedAndRemovedByTheLast()
    {
        QFETCH(bool, withService);
        QHash<int, QByteArray> files{{EmbeddedPayload::Tool, bytes}, {EmbeddedPayload::Engine, "engine"}};
        if (withService)
            files.insert(EmbeddedPayload::Service, "service");
        const EmbeddedPayload payload(files);
        const QString folder = privateTempFolder();
        QFile other(folder + "/not-ours.txt");
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        StagedTool first, second;
        bool waitedAround = false;
        QVERIFY(!first.stage(payload));
        QVERIFY(!second.stage(payload, [&](const std::function<void()>& takeShare) {
            waitedAround = true;
            takeShare();
        }));
        QVERIFY(waitedAround);
        QCOMPARE(second.toolProgram(), first.toolProgram());
        QCOMPARE(first.toolProgram(), folder + "/" + StagedToolName);
        QCOMPARE(first.serviceProgram(), withService ? folder + "/" + StagedServiceName : QString());
        QVERIFY(HoldsExactly(first.toolProgram(), bytes, StagedToolPermissions));

        const EngineService service;
        const ToolRequest request = first.request("/d/a.docx", "/o/a.gif", service);
        QCOMPARE(request.program, first.toolProgram());
        QCOMPARE(request.arguments, QStringList({"/d/a.docx", "/o/a.gif"}));
        QVERIFY(request.standardOutput == ToolRequest::StandardOutput::Dropped);

        QList<StagedTool::File> removed;
        first.release([&](StagedTool::File file, const std::function<void()>& remove) {
            removed << file;
            remove();
        });
        QVERIFY(removed.isEmpty());
        QVERIFY(QFile::exists(first.toolProgram()));
        second.release([&](StagedTool::File file, const std::function<void()>& remove) {
            removed << file;
            remove();
        });
        QCOMPARE(removed, QList<StagedTool::File>({StagedTool::File::Tool, StagedTool::File::Engine, StagedTool::File::Service}));
        const QStringList left = contentsOf(folder);
        QVERIFY(left.contains("not-ours.txt"));
        for (const char* name : {StagedToolName, StagedEngineName, StagedServiceName, "staging.lock"})
            QVERIFY2(!left.contains(name), name);
        QVERIFY(other.remove());
    }

    void stagedNamesLieInThePrivateFolder()
    {
        QVERIFY(StagedToolPath().endsWith(QStringLiteral("/vellumcast-%1/Vellumcast.exe").arg(::geteuid())));
        QVERIFY(StagedEnginePath().endsWith(QStringLiteral("/vellumcast-%1/libvellumengine.so").arg(::geteuid())));
    }

    void stagedFileHoldsTheBytesExactly()
    {
        const QString path = dir.filePath("fresh");
        StageFile(bytes, path, StagedToolPermissions);
        QCOMPARE(contentOf(path), bytes);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QVERIFY(HoldsExactly(path, bytes, StagedToolPermissions));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("fresh").size(), 1);
    }

    // What is not exactly the embedded file, with the expected permissions, is replaced.
    void onlyAnExactCopyIsKept_data()
    {
        QTest::addColumn<QByteArray>("found");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("kept");
        QTest::newRow("exact copy") << bytes << true << true;
        QTest::newRow("other bytes, same size") << QByteArray(bytes.size(), 'x') << true << false;
        QTest::newRow("longer") << bytes + "!" << true << false;
        QTest::newRow("not executable") << bytes << false << false;
    }

    void onlyAnExactCopyIsKept()
    {
        QFETCH(QByteArray, found);
        QFETCH(bool, executable);
        QFETCH(bool, kept);
        const QString path = dir.filePath(QStringLiteral("found-%1").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(path, found));
        QFile::setPermissions(path, executable ? StagedToolPermissions : StagedEnginePermissions);
        QCOMPARE(HoldsExactly(path, bytes, StagedToolPermissions), kept);
        StageFile(bytes, path, StagedToolPermissions);
        QVERIFY(HoldsExactly(path, bytes, StagedToolPermissions));
    }

    void linkIsReplacedAndItsTargetLeftAlone()
    {
        const QString target = dir.filePath("someone-elses");
        QVERIFY(writeFile(target, bytes));
        QFile::setPermissions(target, StagedToolPermissions);
        const QString path = dir.filePath("linked");
        QVERIFY(QFile::link(target, path));
        QVERIFY(!HoldsExactly(path, bytes, StagedToolPermissions));
        StageFile("new bytes", path, StagedToolPermissions);
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(contentOf(path), QByteArray("new bytes"));
        QCOMPARE(contentOf(target), bytes);
    }

    void unwritableStagingFails()
    {
        QVERIFY_THROWS_EXCEPTION(StepFailure, StageFile(bytes, dir.filePath("no-such-folder/tool"), StagedToolPermissions));
        const QString folder = dir.filePath("occupied");
        QVERIFY(QDir().mkpath(folder + "/inside"));
        QVERIFY_THROWS_EXCEPTION(StepFailure, StageFile(bytes, folder, StagedToolPermissions));
        QVERIFY(QFileInfo(folder + "/inside").isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".occupied").size(), 0);
    }

    // The run that ends last removes the lock file with the staged files: nothing of a
    // finished run stays in the private folder.
    void lastShareRemovesTheLockFile()
    {
        const QString folder = dir.filePath("lease-alone");
        QVERIFY(QDir().mkpath(folder));
        {
            StagingLease lease(folder);
            QCOMPARE(contentsOf(folder), QStringList{"staging.lock"});
            QVERIFY(lease.isLast());
        }
        QCOMPARE(contentsOf(folder), QStringList());
    }

    void earlierEndLeavesTheLockFileToTheLast()
    {
        const QString folder = dir.filePath("lease-shared");
        QVERIFY(QDir().mkpath(folder));
        auto first = std::make_unique<StagingLease>(folder);
        StagingLease second(folder);
        QVERIFY(!first->isLast());
        first.reset();
        QCOMPARE(contentsOf(folder), QStringList{"staging.lock"});
        StagingLease third(folder); // a run starting now shares with the second
        QVERIFY(!second.isLast());
        QVERIFY(third.isLast());
    }

    // A run starts while the last one is removing the staged files: it waits on the lock
    // file that is about to go, and must not keep a share in that nameless file, or a third
    // run would find no share besides its own and remove the files the second one uses.
    void shareTakenDuringRemovalCountsForTheNextRun()
    {
        const QString folder = dir.filePath("lease-race");
        QVERIFY(QDir().mkpath(folder));
        auto ending = std::make_unique<StagingLease>(folder);
        QVERIFY(ending->isLast());
        struct stat lock {};
        QCOMPARE(::stat(QFile::encodeName(folder + "/staging.lock").constData(), &lock), 0);

        std::unique_ptr<StagingLease> starting;
        std::thread starter([&] { starting = std::make_unique<StagingLease>(folder); });
        QTRY_VERIFY(someoneWaitsFor(lock.st_ino));
        ending.reset();
        starter.join();

        QCOMPARE(contentsOf(folder), QStringList{"staging.lock"});
        auto third = std::make_unique<StagingLease>(folder);
        QVERIFY(!starting->isLast());
        starting.reset();
        QVERIFY(third->isLast());
        third.reset();
        QCOMPARE(contentsOf(folder), QStringList());
    }

    // Runs starting and ending at once, over and over: whoever holds a share finds the
    // staged file in place; the last to end removes it, and in the end nothing is left.
    void concurrentRunsNeverLoseTheirStagedFile()
    {
        const QString folder = dir.filePath("lease-many");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray staged = QFile::encodeName(folder + "/tool");
        std::atomic<int> lost{0};
        std::vector<std::thread> runs;
        for (int t = 0; t < 4; ++t)
            runs.emplace_back([&] {
                for (int i = 0; i < 300; ++i) {
                    StagingLease lease(folder);
                    const int fd = ::open(staged.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                    if (fd >= 0)
                        ::close(fd);
                    std::this_thread::yield();
                    if (::access(staged.constData(), F_OK) != 0)
                        ++lost;
                    if (lease.isLast())
                        ::unlink(staged.constData());
                }
            });
        for (std::thread& run : runs)
            run.join();
        QCOMPARE(lost.load(), 0);
        QCOMPARE(contentsOf(folder), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStaging)
#include "test_staging.moc"
