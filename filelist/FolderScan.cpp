#include "filelist/FolderScan.h"

#include "common/PathOperations.h"
#include "filelist/FileListing.h"
#include "filelist/StepLog.h"
#include "platform/FileAttributes.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool HasUnsafeChars(const QString& name)
{
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?' || code == QChar::ReplacementCharacter)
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
    const bool root = CollapseBackslashes(folder) == QDir::rootPath();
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

// The files a scan takes along from every folder it enters, in the same look at the folder:
// those ListMatchingFiles would list for the pattern, by folder list element.
struct FileCapture {
    explicit FileCapture(const QString& pattern) : matcher(pattern) {}
    FileMatcher matcher;
    QHash<QString, QList<ListedFile>> byFolder;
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
    QList<ListedFile>* files = capture ? &capture->byFolder[v] : nullptr;
    ListedFile file;
    while (const dirent* entry = ::readdir(dir)) {
        if (files && capture->matcher.take(fd, *entry, file)) {
            files->append(file);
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
        const QString name = QFile::decodeName(bytes);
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

QStringList CollectFolderFiles(const QString& folder, const QString& pattern, StepLog& scanLog,
                               StepLog& commandLog, std::stop_token stop, bool includeSubfolders)
{
    const QChar separator = QDir::separator();
    QStringList folders;
    QStringList entries;
    commandLog.step(114, [&] { folders = QStringList{folder + separator}; });
    // The scan takes each entered folder's files along; a folder it reports without entering
    // it is listed on its own below.
    FileCapture capture(pattern);
    commandLog.step(116, [&] {
        if (includeSubfolders)
            scanFolders(folders, true, scanLog, stop, &capture);
    });
    for (const QString& element : std::as_const(folders)) {
        if (stop.stop_requested())
            break;
        QString current;
        QList<ListedFile> files;
        commandLog.step(120, [&] { current = element.chopped(1); });
        commandLog.step(122, [&] {
            const auto taken = capture.byFolder.constFind(element);
            files = taken != capture.byFolder.cend() ? *taken : ListMatchingFilesWithAttributes(current, pattern);
        });
        for (const ListedFile& file : std::as_const(files)) {
            if (commandLog.test(126, [&] { return file.name.startsWith(QLatin1Char('~')); }))
                continue;
            QString path;
            commandLog.step(128, [&] { path = current + separator + file.name; });
            // The listing opened the file and read its attributes in the same look at it.
            commandLog.step(132, [&] {
                if (file.attributes != (Attribute::Hidden | Attribute::Archive))
                    entries.append(CollapseBackslashes(path));
            });
        }
    }
    return entries;
}
