#include "filelist/FileListing.h"
#include "tests/support/FileContent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestFileListing : public QObject {
    Q_OBJECT


private slots:
    void existingFile()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(".hidden.docx"), {}));
        QVERIFY(IsExistingFile(dir.filePath(".hidden.docx")));
        QVERIFY(!IsExistingFile(dir.path()));
        QVERIFY(!IsExistingFile(dir.filePath("missing.docx")));
        QVERIFY(!IsExistingFile(QString()));
        const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.docx"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        IsExistingFile(dir.filePath("pipe.docx")); // must not block on a pipe
    }

    void matchesPatternAndSkipsFolders()
    {
        QTemporaryDir dir;
        for (const char* name : {"a.docx", "B.DOCX", ".hidden.docx", "notes.txt", "README", "a.docx.bak"})
            QVERIFY(writeFile(dir.filePath(name), {}));
        QVERIFY(QDir(dir.path()).mkdir("folder.docx"));

        QStringList docx = ListMatchingFiles(dir.path(), "*.docx");
        docx.sort();
        QCOMPARE(docx, QStringList({".hidden.docx", "B.DOCX", "a.docx"}));

        QStringList all = ListMatchingFiles(dir.path() + "/", "*.*");
        all.sort();
        QCOMPARE(all, QStringList({".hidden.docx", "B.DOCX", "README", "a.docx", "a.docx.bak", "notes.txt"}));
    }

    void manyNamesAllReturned()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 230; ++i)
            QVERIFY(writeFile(dir.filePath(QString("doc%1.docx").arg(i)), {}));
        QCOMPARE(ListMatchingFiles(dir.path(), "*.docx").size(), 230);
        QVERIFY(ListMatchingFiles(dir.path(), "*.pdf").isEmpty());
        QVERIFY(ListMatchingFiles(dir.filePath("missing"), "*.*").isEmpty());
    }

    void unreadableFileIsLeftOut()
    {
        if (::geteuid() == 0)
            QSKIP("root opens every file");
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("locked.docx"), {}));
        QVERIFY(QFile::setPermissions(dir.filePath("locked.docx"), QFileDevice::Permissions()));
        QVERIFY(ListMatchingFiles(dir.path(), "*.docx").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileListing)
#include "test_file_listing.moc"
