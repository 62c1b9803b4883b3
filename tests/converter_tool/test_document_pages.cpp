// A document's pages into their output folder: all at once or not at all. Whatever is at
// the names is replaced only once every page is written, a folder, the document itself or a
// page of another document there undoes the whole commit exactly (the old files back under
// their names, the same files), and a process that ends at once leaves the folder as it was.
// Every case runs with names traded in one step and with names moved aside first (file
// systems without the former).

#include "engine/pages/DocumentPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using vellumengine::DocumentPages;

namespace {

constexpr uid_t Nobody = 65534;

pagemark::Digest digestOf(const char* path)
{
    return pagemark::digestOfPath(path);
}

// A small file that carries the converter's mark for page `page` of `pages` of `source`,
// then `text`.
QByteArray markedPage(const pagemark::Digest& source, int page, int pages, const QByteArray& text)
{
    pagemark::PageMark mark;
    mark.page = quint32(page);
    mark.pages = quint32(pages);
    mark.sourceDigest = source;
    const std::string block = pagemark::extensionBlock(mark);
    return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19)
        + QByteArray(block.data(), qsizetype(block.size())) + text;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in a folder: per name its type, inode, owner, mode, and content or target, so
// that "as it was" means the very same files.
QMap<QString, QString> stateOf(const QString& folder)
{
    QMap<QString, QString> state;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(folder + "/" + name);
        ::lstat(path.constData(), &st);
        QString entry = QStringLiteral("%1 %2 %3 %4 ").arg(st.st_mode, 0, 8).arg(st.st_ino).arg(st.st_uid).arg(st.st_nlink);
        if (S_ISREG(st.st_mode))
            entry += QString::fromLatin1(read(folder + "/" + name).toHex());
        else if (S_ISLNK(st.st_mode))
            entry += QFile::symLinkTarget(folder + "/" + name);
        else if (S_ISDIR(st.st_mode))
            entry += QDir(folder + "/" + name).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(',');
        state.insert(name, entry);
    }
    return state;
}

QStringList stagingFolders(const QString& folder)
{
    return QDir(folder).entryList({".vc-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        ::close(fd);
    return done;
}

} // namespace

class TestDocumentPages : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    const pagemark::Digest ours_ = digestOf("/home/ann/report.docx");
    const pagemark::Digest theirs_ = digestOf("/home/bob/report.docx");
    QString document_; // the source document, outside the output folder
    QString elsewhere_; // a file a link at a name points to

    static QStringList names() { return {"report_1.gif", "report_2.gif", "report_3.gif"}; }

    DocumentPages::Owner owner() const
    {
        struct stat st {};
        ::stat(QFile::encodeName(document_).constData(), &st);
        return {ours_, std::pair{st.st_dev, st.st_ino}};
    }

    std::unique_ptr<DocumentPages> pagesFor(const QString& folder, DocumentPages::Placement placement)
    {
        std::vector<std::string> list;
        for (const QString& name : names())
            list.push_back(name.toStdString());
        return std::make_unique<DocumentPages>(folder.toStdString(), list, owner(), placement);
    }

    static void writePages(DocumentPages& pages, const pagemark::Digest& source)
    {
        for (std::size_t page = 0; page < pages.count(); ++page) {
            const QByteArray bytes = markedPage(source, int(page) + 1, int(pages.count()), "new");
            const int fd = pages.create(page);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
    }

    // Puts `kind` at `name` in `folder`.
    bool plant(const QString& folder, const QString& name, const QString& kind)
    {
        const QString path = folder + "/" + name;
        const QByteArray native = QFile::encodeName(path);
        if (kind == "the user's picture")
            return write(path, "GIF89a the user's own picture");
        if (kind == "our earlier page")
            return write(path, markedPage(ours_, 1, 5, "old"));
        if (kind == "a link")
            return QFile::link(elsewhere_, path);
        if (kind == "a pipe")
            return ::mkfifo(native.constData(), 0600) == 0;
        if (kind == "a folder")
            return QDir().mkpath(path + "/inside");
        if (kind == "another document's page")
            return write(path, markedPage(theirs_, 3, 3, "theirs"));
        if (kind == "our page of another account")
            return write(path, markedPage(ours_, 2, 3, "old")) && ::chown(native.constData(), Nobody, Nobody) == 0;
        if (kind == "the document itself")
            return ::link(QFile::encodeName(document_).constData(), native.constData()) == 0;
        if (kind == "an immutable file")
            return write(path, "GIF89a kept") && setImmutable(path, true);
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(work_.isValid());
        document_ = work_.filePath("report.docx");
        elsewhere_ = work_.filePath("elsewhere.gif");
        QVERIFY(write(document_, "the document"));
        QVERIFY(write(elsewhere_, "a picture elsewhere"));
    }

    // Whatever is at a name that a page may replace goes once every page is in place; a link
    // goes, never what it points to.
    void everyPageTakesItsName_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<QStringList>("before"); // what is at each name, "" for nothing
        const QList<QPair<const char*, DocumentPages::Placement>> placements{
            {"traded", DocumentPages::Placement::Exchange}, {"moved aside", DocumentPages::Placement::MoveAside}};
        for (const auto& [label, placement] : placements) {
            const auto row = [&](const char* name) { return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, label))); };
            *row("free names") << int(placement) << QStringList{"", "", ""};
            *row("an earlier set of ours") << int(placement) << QStringList{"our earlier page", "our earlier page", "our earlier page"};
            *row("the user's picture, a gap, a link") << int(placement) << QStringList{"the user's picture", "", "a link"};
            *row("a pipe") << int(placement) << QStringList{"", "a pipe", ""};
        }
    }

    void everyPageTakesItsName()
    {
        QFETCH(int, placement);
        QFETCH(QStringList, before);
        const QString out = work_.filePath(QString("takes-%1").arg(QTest::currentDataTag()).replace(' ', '-').remove(','));
        QVERIFY(QDir().mkpath(out));
        for (int page = 0; page < 3; ++page)
            if (!before[page].isEmpty())
                QVERIFY(plant(out, names()[page], before[page]));

        auto pages = pagesFor(out, DocumentPages::Placement(placement));
        writePages(*pages, ours_);
        // Nothing has changed yet: the pages wait in the staging folder.
        QCOMPARE(stagingFolders(out).size(), 1);
        pages->commit();
        pages.reset();

        QCOMPARE(stagingFolders(out), QStringList());
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), names());
        for (int page = 0; page < 3; ++page) {
            QVERIFY(!QFileInfo(out + "/" + names()[page]).isSymLink());
            QCOMPARE(read(out + "/" + names()[page]), markedPage(ours_, page + 1, 3, "new"));
        }
        QCOMPARE(read(elsewhere_), QByteArray("a picture elsewhere"));
    }

    // Something a page must not replace: found before any page is written when it is there
    // already, and found by the commit itself when it turns up later (after the pages before
    // it took their names), which then puts every old file back where it was.
    void nothingChangesWhenAPageMayNotTakeItsName_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<bool>("late"); // planted once the pages are written
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        const QList<QPair<const char*, DocumentPages::Placement>> placements{
            {"traded", DocumentPages::Placement::Exchange}, {"moved aside", DocumentPages::Placement::MoveAside}};
        const QList<QPair<QString, QString>> kinds{
            {"a folder", "cannot write %1: a folder has that name"},
            {"another document's page", "%1 is a page of another document"},
            {"our page of another account", "%1 is a page of another document"},
            {"the document itself", "cannot write %1: that is the document itself"},
        };
        for (const auto& [label, placement] : placements)
            for (const bool late : {false, true})
                for (const auto& [kind, cause] : kinds)
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(kind, late ? "late" : "early", label)))
                        << int(placement) << late << kind << cause;
        // A rename that fails outright (root only: an immutable file at the last name).
        QTest::newRow("a name that cannot be replaced, late, traded")
            << int(DocumentPages::Placement::Exchange) << true << "an immutable file" << "cannot write %1: Operation not permitted";
        QTest::newRow("a name that cannot be replaced, late, moved aside")
            << int(DocumentPages::Placement::MoveAside) << true << "an immutable file" << "cannot write %1: Operation not permitted";
    }

    void nothingChangesWhenAPageMayNotTakeItsName()
    {
        QFETCH(int, placement);
        QFETCH(bool, late);
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        if ((kind == "our page of another account" || kind == "an immutable file") && ::geteuid() != 0)
            QSKIP("needs root");
        const QString out = work_.filePath(QString("refused-%1").arg(QTest::currentDataTag()).replace(' ', '-').remove(','));
        QVERIFY(QDir().mkpath(out));
        // An earlier set at the first two names, which the commit takes first.
        QVERIFY(plant(out, names()[0], "our earlier page"));
        QVERIFY(plant(out, names()[1], "a link"));
        const QString last = out + "/" + names()[2];
        if (!late)
            QVERIFY(plant(out, names()[2], kind));
        const QMap<QString, QString> before = stateOf(out);

        QString what;
        try {
            auto pages = pagesFor(out, DocumentPages::Placement(placement));
            writePages(*pages, ours_);
            if (late)
                QVERIFY(plant(out, names()[2], kind));
            pages->commit();
        } catch (const DocumentPages::Failure& failure) {
            what = QString::fromUtf8(failure.what());
        }
        const QMap<QString, QString> after = stateOf(out);
        if (kind == "an immutable file")
            setImmutable(last, false);
        QCOMPARE(what, cause.arg(last));
        QMap<QString, QString> expected = before;
        if (late)
            expected.insert(names()[2], after.value(names()[2]));
        QCOMPARE(after, expected);
        QCOMPARE(stagingFolders(out), QStringList());
        QCOMPARE(read(elsewhere_), QByteArray("a picture elsewhere"));
    }

    // Every name is checked before any page is written: one the folder cannot take fails at
    // once, and nothing is made.
    void nameTooLongFailsBeforeAnything()
    {
        const QString out = work_.filePath("too-long");
        QVERIFY(QDir().mkpath(out));
        QVERIFY(plant(out, "kept.gif", "the user's picture"));
        const QMap<QString, QString> before = stateOf(out);
        const std::string stem(249, 's'); // stem_9.gif is 255 bytes, stem_10.gif 256
        std::vector<std::string> list;
        for (int page = 1; page <= 10; ++page)
            list.push_back(stem + "_" + std::to_string(page) + ".gif");
        try {
            DocumentPages pages(out.toStdString(), list, owner());
            QFAIL("the names were taken");
        } catch (const DocumentPages::Failure& failure) {
            QCOMPARE(QString::fromUtf8(failure.what()),
                     "cannot write " + out + "/" + QString::fromStdString(list[9]) + ": File name too long");
        }
        QCOMPARE(stateOf(out), before);
    }

    // A process that ends at once (in a child here: it is for good) leaves the folder as it was
    // when the pages were not in place yet, and says whether they were.
    void endAtOnce_data()
    {
        QTest::addColumn<int>("written"); // pages written before the end; 4: committed
        QTest::newRow("before any page") << 0;
        QTest::newRow("after two pages") << 2;
        QTest::newRow("every page written") << 3;
        QTest::newRow("once in place") << 4;
    }

    void endAtOnce()
    {
        QFETCH(int, written);
        const QString out = work_.filePath(QString("end-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(out));
        for (const QString& name : names())
            QVERIFY(plant(out, name, "our earlier page"));
        const QMap<QString, QString> before = stateOf(out);

        const pid_t child = ::fork();
        if (child == 0) {
            auto pages = pagesFor(out, DocumentPages::Placement::Exchange);
            for (int page = 0; page < std::min(written, 3); ++page)
                ::close(pages->create(std::size_t(page)));
            if (written > 3)
                pages->commit();
            const bool placed = DocumentPages::endAtOnce();
            bool refusedAfter = false;
            try {
                pages->create(2);
            } catch (const DocumentPages::Failure&) {
                refusedAfter = true;
            }
            ::_exit((placed ? 1 : 0) | (refusedAfter ? 2 : 0));
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status) & 1, written > 3 ? 1 : 0);
        QCOMPARE(WEXITSTATUS(status) & 2, 2);
        QCOMPARE(stagingFolders(out), QStringList());
        if (written <= 3)
            QCOMPARE(stateOf(out), before);
        else
            QCOMPARE(read(out + "/" + names()[0]).size(), 0); // the pages the child made (empty)
    }

    // Pages keep the user's umask; everything else the process makes is closed to others.
    void pagesKeepTheUsersUmask()
    {
        const QString out = work_.filePath("modes");
        QVERIFY(QDir().mkpath(out));
        const pid_t child = ::fork();
        if (child == 0) {
            ::umask(022);
            DocumentPages::makeOtherFilesPrivate();
            DocumentPages pages(out.toStdString(), {"page.gif"}, owner());
            ::close(pages.create(0));
            pages.commit();
            ::close(::open(QFile::encodeName(out + "/other").constData(), O_WRONLY | O_CREAT, 0666));
            ::mkdir(QFile::encodeName(out + "/folder").constData(), 0777);
            ::_exit(0);
        }
        QCOMPARE(::waitpid(child, nullptr, 0), child);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(out + "/page.gif").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0644u);
        QCOMPARE(::stat(QFile::encodeName(out + "/other").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(out + "/folder").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }
};

QTEST_GUILESS_MAIN(TestDocumentPages)
#include "test_document_pages.moc"
