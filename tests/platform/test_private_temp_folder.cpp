#include "app/ErrorReport.h"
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
    QString privateName = QStringLiteral("vellumcast-%1").arg(::geteuid());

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

private slots:
    void cleanup() { qputenv("TEMP", QFile::encodeName(dir.path())); }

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
        QCOMPARE(temporaryFolder(), used ? dir.filePath(temp) : QDir::cleanPath(QDir::tempPath()));
    }

    void privateFolderIsCreatedForThisUserOnly()
    {
        const QString temp = freshTemp("fresh");
        const QString folder = privateTempFolder();
        QCOMPARE(folder, temp + "/" + privateName);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(privateTempFolder(), folder); // found again
    }

    void privateFolderOpenToOthersIsClosed()
    {
        const QString temp = freshTemp("open");
        QVERIFY(QDir().mkdir(temp + "/" + privateName));
        ::chmod(QFile::encodeName(temp + "/" + privateName).constData(), 0777);
        QCOMPARE(modeOf(privateTempFolder()), mode_t(0700));
    }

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
            QVERIFY(QFile::link(temp + "/elsewhere", name));
        } else if (kind == "file") {
            QFile(name).open(QIODevice::WriteOnly);
        } else {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkdir(name));
            QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
        }
        QVERIFY_THROWS_EXCEPTION(StepFailure, privateTempFolder());
    }
};

QTEST_GUILESS_MAIN(TestPrivateTempFolder)
#include "test_private_temp_folder.moc"
