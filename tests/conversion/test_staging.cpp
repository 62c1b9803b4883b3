#include "common/ErrorReport.h"
#include "conversion/Staging.h"
#include "tests/support/FileContent.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestStaging : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    const QByteArray bytes = QByteArrayLiteral("\x7f" "ELF embedded tool \0 with a zero byte");

private slots:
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
};

QTEST_GUILESS_MAIN(TestStaging)
#include "test_staging.moc"
