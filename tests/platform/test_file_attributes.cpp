#include "platform/FileAttributes.h"
#include "tests/support/FileContent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestFileAttributes : public QObject {
    Q_OBJECT


private slots:
    void derivedBits()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("plain.docx"), {}));
        QVERIFY(writeFile(dir.filePath(".hidden.docx"), {}));
        QVERIFY(writeFile(dir.filePath(".hidden-readonly.docx"), {}));
        QVERIFY(QFile::setPermissions(dir.filePath(".hidden-readonly.docx"), QFile::ReadOwner));
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(QDir(dir.path()).mkdir(".hidden-folder"));
        QVERIFY(QFile::link(dir.filePath("folder"), dir.filePath("link-to-folder")));
        QVERIFY(QFile::link(dir.filePath("plain.docx"), dir.filePath("link-to-file")));
        QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));

        QCOMPARE(fileAttributes(dir.filePath("plain.docx")), 32);
        QCOMPARE(fileAttributes(dir.filePath(".hidden.docx")), 34);
        QCOMPARE(fileAttributes(dir.filePath(".hidden-readonly.docx")), 35);
        QCOMPARE(fileAttributes(dir.filePath("folder")), 16);
        QCOMPARE(fileAttributes(dir.filePath("folder") + "/"), 16);
        QCOMPARE(fileAttributes(dir.filePath(".hidden-folder")), 18);
        QCOMPARE(fileAttributes(dir.filePath("link-to-folder")), 1040);
        QCOMPARE(fileAttributes(dir.filePath("link-to-file")), 1056);
        QCOMPARE(fileAttributes(dir.filePath("dangling")) & 1024, 1024);
        QCOMPARE(fileAttributes(dir.filePath("missing")), -1);
        QCOMPARE(fileAttributes(QString()), -1);
        QCOMPARE(fileAttributes("/") & 16, 16);
        QCOMPARE(fileAttributes("/") & 2, 0);
    }

    // Archive marks a regular file; a pipe or a device file is no file of that kind.
    void archiveOnlyForRegularFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("attributes");
        QTest::newRow("device file") << "/dev/null" << 0;
        QTest::newRow("pipe") << "pipe" << 0;
        QTest::newRow("link to a device file") << "link" << 1024;
    }

    void archiveOnlyForRegularFiles()
    {
        QFETCH(QString, path);
        QFETCH(int, attributes);
        QTemporaryDir dir;
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
        QVERIFY(QFile::link("/dev/null", dir.filePath("link")));
        const QString full = path.startsWith('/') ? path : dir.filePath(path);
        QCOMPARE(fileAttributes(full) & ~1, attributes); // read-only depends on who runs the test
    }
};

QTEST_GUILESS_MAIN(TestFileAttributes)
#include "test_file_attributes.moc"
