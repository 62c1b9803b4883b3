/*
 * Checks the two file-listing helpers against real temporary folders. IsExistingFile answers
 * whether a path names a document, and ListMatchingFiles returns the bare names in a folder that
 * match a pattern. For anything other than a regular file, OpenWatch records what was opened in
 * the watched folders, so the tests can show that such entries are only looked at, never opened.
 */
#include "filelist/FileListing.h"
#include "tests/filelist/OpenWatch.h"
#include "tests/filelist/TreeFixture.h"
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
        // A name starting with a dot still counts as an existing file.
        QVERIFY(writeFile(dir.filePath(".hidden.docx"), {}));
        QVERIFY(IsExistingFile(dir.filePath(".hidden.docx")));
        QVERIFY(!IsExistingFile(dir.path()));
        QVERIFY(!IsExistingFile(dir.filePath("missing.docx")));
        QVERIFY(!IsExistingFile(QString()));
    }

    // Only a regular file, or a link to one, is a document. Anything else is looked at
    // without being opened: opening a pipe or a device file can wait or act on a device.
    void onlyRegularFilesAreDocuments_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("document");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("link to a regular file") << "link to file" << true;
        QTest::newRow("pipe") << "pipe" << false;
        QTest::newRow("socket") << "socket" << false;
        QTest::newRow("device file") << "device" << false;
        QTest::newRow("link to a pipe") << "link to pipe" << false;
        QTest::newRow("link to a device file") << "link to device" << false;
        QTest::newRow("link to /dev/null") << "link to /dev/null" << false;
        QTest::newRow("link to a folder") << "link to folder" << false;
        QTest::newRow("dangling link") << "dangling" << false;
    }

    void onlyRegularFilesAreDocuments()
    {
        QFETCH(QString, kind);
        QFETCH(bool, document);
        TreeFixture tree;
        tree.mkdir("list");
        const QString target = tree.path("target/b.docx");
        QString made;
        if (kind == "file")
            made = tree.touch("list/b.docx");
        else if (kind == "pipe")
            made = tree.fifo("list/b.docx");
        else if (kind == "socket")
            made = tree.socket("list/b.docx");
        else if (kind == "device")
            made = tree.device("list/b.docx");
        else if (kind == "link to /dev/null")
            made = tree.link("/dev/null", "list/b.docx");
        else if (kind == "dangling")
            made = tree.link(tree.path("nowhere"), "list/b.docx");
        else {
            const QString linked = kind == "link to file" ? tree.touch("target/b.docx")
                : kind == "link to pipe"                  ? tree.fifo("target/b.docx")
                : kind == "link to device"                ? tree.device("target/b.docx")
                                                          : tree.mkdir("target/b.docx");
            // A kind that this system cannot make leaves linked empty, and then no link is made
            // either.
            made = linked.isEmpty() ? QString() : tree.link(linked, "list/b.docx");
        }
        if (made.isEmpty())
            QSKIP("this kind of file cannot be made here");

        OpenWatch watch;
        QVERIFY(watch.watch(tree.path("list")));
        // The target folder exists only for the link kinds, so a failed watch is accepted when the
        // folder is absent.
        QVERIFY(watch.watch(tree.path("target")) || !QFileInfo::exists(tree.path("target")));
        QCOMPARE(IsExistingFile(tree.path("list/b.docx")), document);
        QCOMPARE(ListMatchingFiles(tree.path("list"), "*.docx"), document ? QStringList{"b.docx"} : QStringList());
        QCOMPARE(ListMatchingFiles(tree.path("list"), "*.*"), document ? QStringList{"b.docx"} : QStringList());
        // Regular files may be opened to be read; only the other kinds must stay unopened.
        if (!document)
            QCOMPARE(watch.opened(), QStringList());
    }

    void matchesPatternAndSkipsFolders()
    {
        QTemporaryDir dir;
        for (const char* name : {"a.docx", "B.DOCX", ".hidden.docx", "notes.txt", "README", "a.docx.bak"})
            QVERIFY(writeFile(dir.filePath(name), {}));
        QVERIFY(QDir(dir.path()).mkdir("folder.docx"));

        QStringList docx = ListMatchingFiles(dir.path(), "*.docx");
        docx.sort();
        // The pattern match ignores case (B.DOCX), includes names starting with a dot, and leaves
        // out the folder named folder.docx.
        QCOMPARE(docx, QStringList({".hidden.docx", "B.DOCX", "a.docx"}));

        // A trailing separator on the folder is accepted, and "*.*" also matches README, which has
        // no dot, so it stands for every file.
        QStringList all = ListMatchingFiles(dir.path() + "/", "*.*");
        all.sort();
        QCOMPARE(all, QStringList({".hidden.docx", "B.DOCX", "README", "a.docx", "a.docx.bak", "notes.txt"}));
    }

    void manyNamesAllReturned()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 230; ++i)
            QVERIFY(writeFile(dir.filePath(QString("doc%1.docx").arg(i)), {}));
        // All 230 names come back; none are lost past any fixed count.
        QCOMPARE(ListMatchingFiles(dir.path(), "*.docx").size(), 230);
        QVERIFY(ListMatchingFiles(dir.path(), "*.pdf").isEmpty());
        // A missing folder gives an empty list rather than an error.
        QVERIFY(ListMatchingFiles(dir.filePath("missing"), "*.*").isEmpty());
    }

    void unreadableFileIsLeftOut()
    {
        // Permissions do not stop the root user from reading, so the test cannot prove anything
        // there.
        if (::geteuid() == 0)
            QSKIP("root opens every file");
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("locked.docx"), {}));
        // With every permission removed the file cannot be read, and an unreadable file is not
        // listed.
        QVERIFY(QFile::setPermissions(dir.filePath("locked.docx"), QFileDevice::Permissions()));
        QVERIFY(ListMatchingFiles(dir.path(), "*.docx").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileListing)
#include "test_file_listing.moc"
