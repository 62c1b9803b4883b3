#include "platform/FileAttributes.h"
#include "tests/support/FileContent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestFileAttributes)
#include "test_file_attributes.moc"
