/*
 * Tests the path helpers on plain strings and on real temporary files: collapsing doubled
 * separators, splitting a path into name, folder and stem, testing existence, deleting files
 * without following links or changing modes, and keeping the raw bytes of names that are not valid
 * UTF-8 when folders are made and paths are made absolute or resolved. Table-driven cases use Qt
 * Test's _data slots. The file-system cases make their own temporary folders, so each one runs on
 * its own.
 */
#include "common/PathOperations.h"
#include "platform/FileAttributes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool makeEmptyFile(const QString& path)
{
    // Opening for writing creates the file or truncates it, and the temporary QFile closes it at
    // the end of the expression.
    return QFile(path).open(QIODevice::WriteOnly);
}

} // namespace

class TestPathOperations : public QObject {
    Q_OBJECT
private slots:
    // With a backslash, a leading run of any length becomes exactly two, as a network prefix,
    // while a leading "//" with a slash becomes one. Elsewhere a pair becomes one and a run of
    // three or more becomes two: "out///a.gif" gives "out//a.gif".
    void collapse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("expected");
        const QChar bs('\\'), sl('/');
        QTest::newRow("doubled pairs") << R"(C:\\Docs\\a.docx)" << bs << R"(C:\Docs\a.docx)";
        QTest::newRow("three become two") << R"(E:\gifs\\\Report.gif)" << bs << R"(E:\gifs\\Report.gif)";
        QTest::newRow("four become two") << R"(E:\gifs\\\\Report.gif)" << bs << R"(E:\gifs\\Report.gif)";
        QTest::newRow("network path") << R"(\\server\share\\a.docx)" << bs << R"(\\server\share\a.docx)";
        QTest::newRow("single leading becomes two") << R"(\dir\x)" << bs << R"(\\dir\x)";
        QTest::newRow("three leading become two") << R"(\\\srv\x)" << bs << R"(\\srv\x)";
        QTest::newRow("only separators") << R"(\\\\\)" << bs << R"(\\)";
        QTest::newRow("no separators") << "report.docx" << bs << "report.docx";
        QTest::newRow("empty") << "" << bs << "";
        QTest::newRow("drive root plus name") << R"(C:\\a.docx)" << bs << R"(C:\a.docx)";
        QTest::newRow("native doubled") << "/home/ann//gifs//a.gif" << sl << "/home/ann/gifs/a.gif";
        QTest::newRow("native root plus name") << "//a.docx" << sl << "/a.docx";
        QTest::newRow("native relative") << "gifs//a.gif" << sl << "gifs/a.gif";
        QTest::newRow("native three") << "out///a.gif" << sl << "out//a.gif";
    }

    void collapse()
    {
        QFETCH(QString, path);
        QFETCH(QChar, separator);
        QFETCH(QString, expected);
        QCOMPARE(CollapseDoubledSeparators(path, separator), expected);
    }

    // The folder keeps its trailing separator and is empty for a bare name. The stem drops only
    // the last extension ("a.b.docx" gives "a.b"), and a name that is only a dot and an extension
    // keeps it whole.
    void nameHelpers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("stem");
        const QChar bs('\\'), sl('/');
        QTest::newRow("windows") << R"(D:\docs\Report.docx)" << bs << "Report.docx" << R"(D:\docs\)" << "Report";
        QTest::newRow("two dots") << R"(D:\docs\a.b.docx)" << bs << "a.b.docx" << R"(D:\docs\)" << "a.b";
        QTest::newRow("no extension") << R"(D:\docs\README)" << bs << "README" << R"(D:\docs\)" << "README";
        QTest::newRow("leading dot only") << "/home/ann/.docx" << sl << ".docx" << "/home/ann/" << ".docx";
        QTest::newRow("bare name") << "a.docx" << sl << "a.docx" << "" << "a";
        QTest::newRow("native") << "/srv/share/Report.docx" << sl << "Report.docx" << "/srv/share/" << "Report";
    }

    void nameHelpers()
    {
        QFETCH(QString, path);
        QFETCH(QChar, separator);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, stem);
        QCOMPARE(FileNameOf(path, separator), name);
        QCOMPARE(FolderOf(path, separator), folder);
        QCOMPARE(StripExtension(FileNameOf(path, separator)), stem);
    }

    // A hidden file counts like any other file. An empty path is neither present nor a folder, and
    // a file is present but is not a folder.
    void existenceTests()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(".hidden.docx");
        QVERIFY(makeEmptyFile(file));
        QVERIFY(PathExists(dir.path()));
        QVERIFY(PathExists(file));
        QVERIFY(!PathExists(QString()));
        QVERIFY(!PathExists(dir.filePath("missing")));
        QVERIFY(IsFolder(dir.path()));
        QVERIFY(!IsFolder(file));
        QVERIFY(!IsFolder(dir.filePath("missing")));
        QVERIFY(!IsFolder(QString()));
    }

    void deleteQuietly()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("old.gif");
        QVERIFY(makeEmptyFile(file));
        // The file is made read-only first, so this shows that DeleteFileQuietly removes a file
        // its owner may not write.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        DeleteFileQuietly(file);
        QVERIFY(!QFile::exists(file));

        DeleteFileQuietly(dir.filePath("missing.gif")); // nothing happens, nothing thrown
        // Missing paths and empty paths leave the folder as it was.
        DeleteFileQuietly(QString());

        const QString folder = dir.filePath("sub");
        QVERIFY(QDir().mkdir(folder));
        DeleteFileQuietly(folder); // a folder is never deleted
        QVERIFY(QFileInfo(folder).isDir());
    }

    // Deleting changes nothing on the way: a file reached under the name by another link
    // (a hard link, or a symbolic link put there meanwhile) keeps its mode. Setting the
    // mode by path before the deletion handed it to whatever the name reached.
    void deletionChangesNoMode_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("hard link") << false;
        QTest::newRow("symbolic link") << true;
    }

    void deletionChangesNoMode()
    {
        QFETCH(bool, symbolic);
        QTemporaryDir dir;
        const QString kept = dir.filePath("private.txt");
        const QString name = dir.filePath("old.gif");
        QVERIFY(makeEmptyFile(kept));
        QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner));
        const QByteArray from = QFile::encodeName(kept), to = QFile::encodeName(name);
        // The name under test becomes a second link to the read-only file, either a hard link or a
        // symbolic link to it.
        QCOMPARE(symbolic ? ::symlink(from.constData(), to.constData()) : ::link(from.constData(), to.constData()), 0);

        // ForceDeleteFile must remove the name itself and not its target. Both checks are needed
        // because exists looks through a symbolic link to its target.
        QVERIFY(ForceDeleteFile(name));
        QVERIFY(!QFileInfo::exists(name) && !QFileInfo(name).isSymLink());
        struct stat st {};
        QCOMPARE(::stat(from.constData(), &st), 0);
        // The target's permission bits must still read 0400 after the link is deleted.
        QCOMPARE(st.st_mode & 07777, mode_t(0400));
    }

    // Paths the system gives (the current folder, a resolved link) keep the bytes of names
    // that are not valid UTF-8, and folders are made by those bytes: each result reaches the
    // file or folder meant, where Qt's own calls would name another.
    void namesThatAreNotUtf8_data()
    {
        // The names are byte strings. Every check below compares bytes through nativePath, so a
        // name that did not come back byte for byte fails.
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("Latin-1") << QByteArray("d\xe9p");
        QTest::newRow("cut short") << QByteArray("d\xe2\x82");
        QTest::newRow("accents in UTF-8") << QByteArray("d\xc3\xa9p");
    }

    void namesThatAreNotUtf8()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        const QByteArray top = QFile::encodeName(dir.path());
        // The folder is removed by its raw bytes through std::filesystem when the test leaves,
        // also when a failed check returns early.
        const auto removeAll = qScopeGuard([&] { std::filesystem::remove_all(top.toStdString()); });

        // Made folder by folder, and found a folder afterwards; a second time changes nothing.
        const QString deep = pathFromNative(top + '/' + name + '/' + name);
        QVERIFY(MakeFolderPath(deep));
        QVERIFY(MakeFolderPath(deep));
        struct stat st {};
        // The check uses stat on the raw bytes, so the result does not depend on how Qt would
        // decode the name.
        QVERIFY(::stat((top + '/' + name + '/' + name).constData(), &st) == 0 && S_ISDIR(st.st_mode));

        // A file in the way is no folder.
        const QByteArray file = top + '/' + name + "/file";
        QVERIFY(::close(::open(file.constData(), O_WRONLY | O_CREAT, 0600)) == 0);
        QVERIFY(!MakeFolderPath(pathFromNative(file + "/below")));

        // A relative path against a current folder of such a name.
        const QByteArray before = QFile::encodeName(QDir::currentPath());
        // chdir changes the current folder of the whole process, so it is put back before any
        // comparison that could fail and return early.
        QCOMPARE(::chdir((top + '/' + name).constData()), 0);
        // The relative path goes down, back up through ".." and down again. The expected result
        // shows that AbsolutePath resolves the ".." away and that "." gives the current folder
        // with no trailing dot.
        const QString absolute = AbsolutePath(pathFromNative(name + "/../" + name + "/x.docx"));
        const QString absoluteDot = AbsolutePath(".");
        QCOMPARE(::chdir(before.constData()), 0);
        QCOMPARE(nativePath(absolute), top + '/' + name + '/' + name + "/x.docx");
        QCOMPARE(nativePath(absoluteDot), top + '/' + name);

        // A link resolved to the bytes of its target's name.
        QCOMPARE(::symlink((name + '/' + name).constData(), (top + "/link").constData()), 0);
        // The link holds a relative target, and the result is the full path of the real folder. A
        // missing name resolves to an empty string.
        QCOMPARE(nativePath(ResolvedPath(pathFromNative(top + "/link"))), top + '/' + name + '/' + name);
        QCOMPARE(ResolvedPath(pathFromNative(top + "/missing")), QString());
    }

    void forceDeleteKeepsWhatItCannotDelete()
    {
        // The test depends on a folder without write permission blocking the deletion, which does
        // not hold for root.
        if (::geteuid() == 0)
            QSKIP("root may delete from any folder");
        QTemporaryDir dir;
        const QString sub = dir.filePath("locked");
        QVERIFY(QDir().mkdir(sub));
        const QString file = sub + "/a.gif";
        QVERIFY(makeEmptyFile(file));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        ::chmod(QFile::encodeName(sub).constData(), 0500);
        QVERIFY(!ForceDeleteFile(file));
        QVERIFY(QFile::exists(file));
        // A failed deletion also leaves the owner-write bit off, so the file's mode is not changed
        // on the way.
        QCOMPARE(QFile::permissions(file) & QFile::WriteOwner, QFileDevice::Permissions());
        ::chmod(QFile::encodeName(sub).constData(), 0700);
    }
};

QTEST_GUILESS_MAIN(TestPathOperations)
#include "test_path_operations.moc"
