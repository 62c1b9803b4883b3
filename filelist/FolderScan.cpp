#include "filelist/FolderScan.h"

#include "common/PathOperations.h"
#include "filelist/FileListing.h"
#include "filelist/StepLog.h"
#include "platform/FileAttributes.h"

#include <QDir>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool HasUnsafeChars(const QString& name)
{
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?')
            return true;
    }
    return false;
}

namespace {

// Attribute combinations of folders that are neither reported nor entered: directory +
// system + hidden, and the same as a reparse point.
constexpr int HiddenSystemFolder = 22;
constexpr int HiddenSystemLink = 1046;

bool mayEnter(const QString& folder, int attributes)
{
    const bool root = CollapseDoubledSeparators(folder) == QDir::rootPath();
    return root || (attributes != HiddenSystemFolder && attributes != HiddenSystemLink);
}

QString lastName(const QString& folder)
{
    QString trimmed = folder;
    while (trimmed.size() > 1 && trimmed.endsWith(QDir::separator()))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QDir::separator()) + 1);
}

// What looking at one folder list element came to.
enum class Visit {
    NotFolder,  // not (or no longer) a folder: not reported below its parent
    Skipped,    // a folder not entered for its attributes: not reported either
    Kept,       // a folder not entered or not fully listed, but reported (too long, odd failure)
    Denied,     // its listing was refused or it vanished: removed from its list
    Entered,    // listed: reported, its subfolders are in `found`
};

bool refused(int error)
{
    return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Where a collection's files go as the scan meets them, folder by folder in the scan's
// order: an entered folder's matching files are taken along in the same look at the folder;
// a folder reported without being entered is listed on its own when the scan reaches it.
class FileCapture {
public:
    virtual ~FileCapture() = default;
    const FileMatcher& matcher() const { return matcher_; }

    // The files of the folder list element `element` follow, in listing order.
    void folderStarts(const QString& element)
    {
        started_ = element;
        startFolder(element);
    }
    virtual void file(const ListedFile& file) = 0;
    // `element` is reported but the scan did not list it (or did not get to start on it).
    void listApart(const QString& element)
    {
        if (started_ != element)
            listFolder(element);
    }

protected:
    explicit FileCapture(const QString& pattern) : matcher_(pattern) {}
    virtual void startFolder(const QString& element) = 0;
    virtual void listFolder(const QString& element) = 0;

private:
    FileMatcher matcher_;
    QString started_;
};

// The subfolders of an open folder, in listing order, appended to `found` as `v` + name +
// separator. Symbolic links and unsafe or overlong names are left out. With a capture, the
// folder's matching files are taken along.
void listSubfolders(int fd, const QString& v, QStringList& found, FileCapture* capture)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const QChar separator = QDir::separator();
    if (capture)
        capture->folderStarts(v);
    ListedFile file;
    while (const dirent* entry = ::readdir(dir)) {
        if (capture && capture->matcher().take(fd, *entry, file)) {
            capture->file(file);
            continue;
        }
        const char* bytes = entry->d_name;
        if (bytes[0] == '.' && (bytes[1] == '\0' || (bytes[1] == '.' && bytes[2] == '\0')))
            continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(fd, bytes, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!folder)
            continue; // files, and links of any kind
        const QString name = pathFromNative(bytes);
        if (name.size() >= FolderLengthLimit || HasUnsafeChars(name))
            continue;
        found.append(v + name + separator);
    }
    ::closedir(dir);
}

// One element of a folder list: the tests, then the listing of its subfolders. Starting
// elements are taken as the caller gave them (also through a link); elements found by the
// scan are opened without following a link.
Visit visit(const QString& v, bool starting, QStringList& found, StepLog& log, FileCapture* capture)
{
    const QByteArray path = nativePath(v);
    int attributes = -1;
    int fd = -1;
    if (starting || v.size() >= FolderLengthLimit) {
        log.step(108, [&] { attributes = fileAttributes(v); });
        if (attributes < 0 || !(attributes & Attribute::Directory))
            return Visit::NotFolder;
        if (v.size() >= FolderLengthLimit)
            return mayEnter(v, attributes) ? Visit::Kept : Visit::Skipped;
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return refused(errno) ? Visit::Denied : Visit::Kept;
    } else {
        // The folder and its attributes in one look, through the open folder itself.
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return refused(errno) ? Visit::Denied : Visit::Kept;
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return Visit::Kept;
        }
        attributes = attributesFromStat(st, false, lastName(v));
    }
    bool enter = true;
    log.test(116, [&] { return enter = mayEnter(v, attributes); });
    if (!enter) {
        ::close(fd);
        return Visit::Skipped;
    }
    listSubfolders(fd, v, found, capture);
    return Visit::Entered;
}

// One level of the scan and, through recursion, every level below it. `reported` receives,
// for each element left in `folders`, whether the level above reports it.
void scanLevel(QStringList& folders, QList<bool>& reported, bool starting, bool includeSubfolders, StepLog& log,
               const std::stop_token& stop, FileCapture* capture)
{
    QStringList found;
    QStringList denied;
    reported.clear();
    for (const QString& v : std::as_const(folders)) {
        if (stop.stop_requested())
            return;
        Visit result = Visit::Kept;
        log.step(112, [&] { result = visit(v, starting, found, log, capture); });
        if (result == Visit::Denied)
            denied << v;
        reported << (result == Visit::Entered || result == Visit::Kept);
        // The caller's elements stay in their list unless denied; the others when reported.
        if (capture && (starting ? result != Visit::Denied : reported.last()))
            capture->listApart(v);
    }
    for (const QString& v : std::as_const(denied)) {
        const qsizetype at = folders.indexOf(v);
        folders.removeAt(at);
        reported.removeAt(at);
    }
    if (found.isEmpty())
        return;

    QList<bool> foundReported;
    if (includeSubfolders) {
        log.step(150, [&] { scanLevel(found, foundReported, false, true, log, stop, capture); });
    } else {
        for (const QString& f : std::as_const(found)) {
            int attributes = -1;
            log.step(154, [&] { attributes = fileAttributes(f); });
            foundReported << (attributes >= 0 && (attributes & Attribute::Directory) && mayEnter(f, attributes));
        }
    }
    // `found` now also holds the deeper levels, each already judged by its own level.
    for (qsizetype i = 0; i < found.size() && i < foundReported.size(); ++i)
        log.step(160, [&] {
            if (foundReported[i]) {
                folders.append(found[i]);
                reported.append(true);
            }
        });
}

void scanFolders(QStringList& folders, bool includeSubfolders, StepLog& log, const std::stop_token& stop,
                 FileCapture* capture)
{
    QList<bool> reported; // the caller's elements are never reported: they are already in place
    scanLevel(folders, reported, true, includeSubfolders, log, stop, capture);
}

} // namespace

void GetSubDirectories2016(QStringList& folders, bool includeSubfolders, StepLog& log, std::stop_token stop)
{
    scanFolders(folders, includeSubfolders, log, stop, nullptr);
}

namespace {

// The command's steps for each file of the scan, as "Add All Docx Files In Folder" numbers
// them; every entry goes on to `found` as soon as it is known.
class EntryCapture final : public FileCapture {
public:
    EntryCapture(const QString& pattern, StepLog& commandLog, const FoundEntry& found)
        : FileCapture(pattern), pattern_(pattern), commandLog_(commandLog), found_(found)
    {
    }

    void file(const ListedFile& file) override
    {
        if (commandLog_.test(126, [&] { return file.name.startsWith(QLatin1Char('~')); }))
            return;
        QString path;
        commandLog_.step(128, [&] { path = current_ + QDir::separator() + file.name; });
        // The listing opened the file and read its attributes in the same look at it.
        commandLog_.step(132, [&] {
            if (file.attributes != (Attribute::Hidden | Attribute::Archive))
                found_(CollapseDoubledSeparators(path));
        });
    }

private:
    void startFolder(const QString& element) override
    {
        current_.clear();
        commandLog_.step(120, [&] { current_ = element.chopped(1); });
    }

    void listFolder(const QString& element) override
    {
        startFolder(element);
        QList<ListedFile> files;
        commandLog_.step(122, [&] { files = ListMatchingFilesWithAttributes(current_, pattern_); });
        for (const ListedFile& listed : std::as_const(files))
            file(listed);
    }

    QString pattern_;
    StepLog& commandLog_;
    const FoundEntry& found_;
    QString current_;
};

} // namespace

void CollectFolderFiles(const QString& folder, const QString& pattern, StepLog& scanLog, StepLog& commandLog,
                        const FoundEntry& found, std::stop_token stop, bool includeSubfolders)
{
    QStringList folders;
    commandLog.step(114, [&] { folders = QStringList{folder + QDir::separator()}; });
    // The scan hands on each folder's files as it reports the folder, which is the order of
    // the folder list it ends with.
    EntryCapture capture(pattern, commandLog, found);
    if (!includeSubfolders) {
        for (const QString& element : std::as_const(folders))
            capture.listApart(element);
        return;
    }
    commandLog.step(116, [&] { scanFolders(folders, true, scanLog, stop, &capture); });
}

QStringList CollectFolderFiles(const QString& folder, const QString& pattern, StepLog& scanLog,
                               StepLog& commandLog, std::stop_token stop, bool includeSubfolders)
{
    QStringList entries;
    CollectFolderFiles(folder, pattern, scanLog, commandLog, [&entries](const QString& entry) { entries.append(entry); },
                       std::move(stop), includeSubfolders);
    return entries;
}
