/*
 * Checks where the private temporary folder is placed and when a folder counts as trusted. It
 * points $TEMP, $XDG_RUNTIME_DIR and $XDG_CACHE_HOME at folders made with chosen modes inside one
 * QTemporaryDir. The environment at construction is saved in members, and cleanup() restores it
 * after every test function, so each test starts from the same bases. Data-driven tests name their
 * folders after the row, so rows sharing the temporary directory never meet each other's folders.
 */
#include "common/ErrorReport.h"
#include "platform/PrivateTempFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestPrivateTempFolder : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The name the private folder is expected to have under any base, keyed by the effective user
    // id.
    QString privateName = QStringLiteral("vellumcast-%1").arg(::geteuid());

    // Uses lstat, so a symbolic link reports its own mode rather than its target's. The 07777 mask
    // keeps the permission, set-id and sticky bits. A failed lstat leaves st zeroed, which gives
    // 0.
    static mode_t modeOf(const QString& path)
    {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }

    // A fresh folder to serve as $TEMP.
    QString freshTemp(const QString& name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        qputenv("TEMP", QFile::encodeName(path));
        return path;
    }

    // A folder under the test folder with the given mode (set after creation, so the umask
    // does not matter).
    QString folderWithMode(const QString& name, mode_t mode)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }

    // Every base the private folder may go to: $TEMP, $XDG_RUNTIME_DIR ("" unset), the cache.
    static void useBases(const QString& temp, const QString& runtime, const QString& cache)
    {
        qputenv("TEMP", QFile::encodeName(temp));
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    }

    // Read when the test object is built, before any test changes the environment.
    QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");

private slots:
    void cleanup()
    {
        // TEMP goes back to the test folder itself, not to its value before the run.
        qputenv("TEMP", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", savedCache);
        // An empty saved value is treated as unset.
        if (savedRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    void temporaryFolderIsReadAfresh_data()
    {
        QTest::addColumn<QString>("temp"); // relative to the test folder; "-" unset
        QTest::addColumn<bool>("used");
        QTest::newRow("a folder") << "usable" << true;
        QTest::newRow("unset") << "-" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("a file") << "a-file" << false;
    }

    void temporaryFolderIsReadAfresh()
    {
        QFETCH(QString, temp);
        QFETCH(bool, used);
        QDir().mkpath(dir.filePath("usable"));
        QFile(dir.filePath("a-file")).open(QIODevice::WriteOnly);
        if (temp == "-")
            qunsetenv("TEMP");
        else
            qputenv("TEMP", QFile::encodeName(temp.isEmpty() ? temp : dir.filePath(temp)));
        // A rejected TEMP falls back to Qt's own temporary path, compared in cleaned form.
        QCOMPARE(temporaryFolder(), used ? dir.filePath(temp) : QDir::cleanPath(QDir::tempPath()));
    }

    void privateFolderIsCreatedForThisUserOnly()
    {
        const QString temp = freshTemp("fresh");
        const QString folder = privateTempFolder();
        QCOMPARE(folder, temp + "/" + privateName);
        QVERIFY(QFileInfo(folder).isDir());
        // 0700 whatever the umask: the folder is for this user alone.
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(privateTempFolder(), folder); // found again
    }

    void privateFolderOpenToOthersIsClosed()
    {
        const QString temp = freshTemp("open");
        QVERIFY(QDir().mkdir(temp + "/" + privateName));
        ::chmod(QFile::encodeName(temp + "/" + privateName).constData(), 0777);
        // An existing private folder open to everyone comes back with mode 0700.
        QCOMPARE(modeOf(privateTempFolder()), mode_t(0700));
    }

    // A folder is trusted only when it and every folder above it belongs to this user or
    // root and no one else may write to it, unless it is sticky.
    void trustRule_data()
    {
        QTest::addColumn<QStringList>("chain"); // folders below the test folder, "name:mode" each
        QTest::addColumn<bool>("trusted");
        QTest::newRow("private") << QStringList{"p:0700", "q:0755"} << true;
        QTest::newRow("world-writable, not sticky") << QStringList{"w:0777"} << false;
        QTest::newRow("world-writable and sticky") << QStringList{"s:1777"} << true;
        QTest::newRow("group-writable") << QStringList{"g:0775"} << false;
        QTest::newRow("group-writable and sticky") << QStringList{"gs:1775"} << true;
        QTest::newRow("world-writable folder above") << QStringList{"up:0777", "down:0700"} << false;
        QTest::newRow("sticky folder above") << QStringList{"sup:1777", "sdown:0700"} << true;
    }

    void trustRule()
    {
        QFETCH(QStringList, chain);
        QFETCH(bool, trusted);
        QString path = QStringLiteral("trust");
        for (const QString& link : chain) {
            path += "/" + link.section(':', 0, 0);
            // Each link nests one level deeper under trust. The mode is parsed as octal, so
            // "s:1777" gives 01777, world-writable plus sticky. Only the deepest folder is
            // checked, so rows with two links test the rule on the folder above.
            folderWithMode(path, mode_t(link.section(':', 1).toUInt(nullptr, 8)));
        }
        const QString why = untrustedBecause(dir.filePath(path));
        // An empty reason means trusted.
        QCOMPARE(why.isEmpty(), trusted);
    }

    void folderOfAnotherUserIsUntrusted_data()
    {
        QTest::addColumn<bool>("above"); // the other user's folder is above the one checked
        QTest::newRow("the folder") << false;
        QTest::newRow("a folder above") << true;
    }

    void folderOfAnotherUserIsUntrusted()
    {
        QFETCH(bool, above);
        // Changing a folder's owner needs root, so other users skip this test.
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        const QString theirs = folderWithMode(QStringLiteral("theirs-%1").arg(above), 0755);
        // Running as root (id 0), chown to 65534 gives the folder an owner that is neither this
        // user nor root.
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        const QString checked = above ? folderWithMode(QStringLiteral("theirs-%1/mine").arg(above), 0700) : theirs;
        // In both rows the reason names the foreign folder itself, so a check on a folder below it
        // reports the failing folder above.
        QCOMPARE(untrustedBecause(checked), theirs + ": owned by another user");
    }

    void linksAreResolvedBeforeTheCheck()
    {
        const QString real = folderWithMode("linked-real", 0700);
        QVERIFY(QFile::link(real, dir.filePath("linked")));
        // On Linux a symbolic link's own mode reads 0777, so trust here follows the 0700 target.
        QVERIFY(untrustedBecause(dir.filePath("linked")).isEmpty());
        const QString open = folderWithMode("linked-open", 0777);
        QVERIFY(QFile::link(open, dir.filePath("linked-to-open")));
        // The reason names the resolved target, not the link.
        QCOMPARE(untrustedBecause(dir.filePath("linked-to-open")), open + ": writable by other users");
    }

    // $TEMP that fails the rule is not used: $XDG_RUNTIME_DIR is, and without it (or when it
    // fails too) the cache folder.
    void untrustedTempFallsBack_data()
    {
        QTest::addColumn<QString>("runtime"); // "" unset, "open" untrusted, "ok" trusted
        QTest::addColumn<QString>("used");    // "runtime" or "cache"
        QTest::newRow("runtime folder") << "ok" << "runtime";
        QTest::newRow("no runtime folder") << "" << "cache";
        QTest::newRow("untrusted runtime folder") << "open" << "cache";
    }

    void untrustedTempFallsBack()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, used);
        const QString tag = QTest::currentDataTag();
        // Mode 0777 without the sticky bit makes $TEMP fail the trust rule in every row. The data
        // tag keeps each row's folders apart.
        const QString temp = folderWithMode("fallback-temp-" + tag, 0777);
        const QString runtimeFolder =
            runtime.isEmpty() ? QString() : folderWithMode("fallback-runtime-" + tag, runtime == "ok" ? 0700 : 0777);
        // Left missing, so the cache base has to be created once it is chosen.
        const QString cache = dir.filePath("fallback-cache-" + tag); // missing: made on demand
        useBases(temp, runtimeFolder, cache);
        const QString expected = (used == "runtime" ? runtimeFolder : cache) + "/" + privateName;
        QCOMPARE(privateTempFolder(), expected);
        QCOMPARE(modeOf(expected), mode_t(0700));
        // The untrusted $TEMP is never written to: no private folder appears there.
        QVERIFY(!QFileInfo::exists(temp + "/" + privateName));
    }

    // A private folder that is not what it should be is never used: the next base is.
    void suspiciousFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("a file") << "file";
        QTest::newRow("another user's folder") << "foreign";
    }

    void suspiciousFolderIsRefused()
    {
        QFETCH(QString, kind);
        const QString temp = freshTemp("suspicious-" + kind);
        const QString name = temp + "/" + privateName;
        if (kind == "link") {
            QDir().mkdir(temp + "/elsewhere");
            // The link points at a real folder of this user, yet the result must still move past
            // it.
            QVERIFY(QFile::link(temp + "/elsewhere", name));
        } else if (kind == "file") {
            QFile(name).open(QIODevice::WriteOnly);
        } else {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkdir(name));
            QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
        }
        // A trusted runtime base, so refusing the private folder under $TEMP shows as the result
        // moving to this base rather than to the cache.
        const QString runtime = folderWithMode("suspicious-runtime-" + kind, 0700);
        useBases(temp, runtime, dir.filePath("suspicious-cache-" + kind));
        QCOMPARE(privateTempFolder(), runtime + "/" + privateName);
    }

    // With no base to be had, the refusal names every folder tried and why.
    void noTrustedFolderIsRefusedWithEveryCause()
    {
        const QString temp = folderWithMode("none-temp", 0777);
        // 0770 is group-writable, which the trust rule rejects without a sticky bit.
        const QString runtime = folderWithMode("none-runtime", 0770);
        const QString cacheAbove = folderWithMode("none-cache-above", 0777);
        // The cache base lies under a world-writable folder. The reason therefore names that
        // folder above, not the cache path itself.
        useBases(temp, runtime, cacheAbove + "/cache");
        try {
            privateTempFolder();
            QFAIL("a private folder was handed out");
        } catch (const StepFailure& refused) {
            // Reasons come one per line, in the order the bases are tried: $TEMP, runtime, cache.
            QCOMPARE(QString::fromStdString(refused.what()),
                     QStringList({temp + ": writable by other users", runtime + ": writable by other users",
                                  cacheAbove + ": writable by other users"})
                         .join('\n'));
        }
    }
};

QTEST_GUILESS_MAIN(TestPrivateTempFolder)
#include "test_private_temp_folder.moc"
