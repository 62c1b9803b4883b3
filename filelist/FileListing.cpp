#include "filelist/FileListing.h"

#include "platform/FileAttributes.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The open of the existence test never waits on a pipe and never takes a terminal, should
// something other than a regular file be met there after all.
constexpr int OpenForTest = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// True, with `st` the status of the open file, when `fd` is open on a regular file (and,
// when `expected` is given, on that very file). Closes `fd`.
bool closeRegular(int fd, struct stat& st, const struct stat* expected = nullptr)
{
    if (fd < 0)
        return false;
    struct stat opened {};
    bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (regular && expected)
        regular = opened.st_dev == expected->st_dev && opened.st_ino == expected->st_ino;
    ::close(fd);
    if (regular)
        st = opened;
    return regular;
}

// The existence test of one name in the open folder `folderFd` (or AT_FDCWD for a path):
// true when it is a regular file, or a link to one, that this user can open for reading.
// Only documents are ever opened: what the name is comes first, from the folder listing
// (`type`) or a stat, so a pipe, socket or device file is never opened, and the open
// itself is checked to have reached a regular file. `isLink` tells whether the name itself
// is a symbolic link.
bool openableRegularFile(int folderFd, const char* name, unsigned char type, struct stat& st, bool& isLink)
{
    isLink = type == DT_LNK;
    if (type == DT_REG) {
        // Listed as a regular file: opened as one, never through a link put in its place since.
        const int fd = ::openat(folderFd, name, OpenForTest | O_NOFOLLOW);
        if (fd >= 0 || errno != ELOOP)
            return closeRegular(fd, st);
        isLink = true;
    } else if (type == DT_UNKNOWN) {
        struct stat own {};
        if (::fstatat(folderFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        isLink = S_ISLNK(own.st_mode);
        if (!isLink && !S_ISREG(own.st_mode))
            return false;
    } else if (type != DT_LNK) {
        return false; // a folder, pipe, socket or device
    }
    struct stat target {};
    if (::fstatat(folderFd, name, &target, 0) != 0 || !S_ISREG(target.st_mode))
        return false;
    return closeRegular(::openat(folderFd, name, OpenForTest), st, &target);
}

// The name as the pattern sees it: a regular expression matches no text that holds a lone
// surrogate, so each byte that is not valid UTF-8 counts as one character, U+FFFD (a
// pattern holds no such byte itself: it matches it only with a wildcard).
QString matchable(const QString& name)
{
    if (std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSurrogate(); }))
        return name;
    QString text = name;
    for (QChar& c : text)
        if (undecodableByte(c) >= 0)
            c = QChar::ReplacementCharacter;
    return text;
}

} // namespace

bool IsExistingFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    bool isLink = false;
    return openableRegularFile(AT_FDCWD, nativePath(path).constData(), DT_UNKNOWN, st, isLink);
}

FileMatcher::FileMatcher(const QString& pattern)
    : all_(pattern == QLatin1String("*.*")), regex_(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive))
{
    regex_.optimize();
}

bool FileMatcher::take(int folderFd, const dirent& entry, ListedFile& file) const
{
    if (entry.d_type != DT_REG && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false; // folders, pipes, sockets and devices are no documents
    const char* bytes = entry.d_name;
    if (bytes[0] == '.' && (bytes[1] == '\0' || (bytes[1] == '.' && bytes[2] == '\0')))
        return false;
    QString name = pathFromNative(bytes);
    if (!all_ && !regex_.match(matchable(name)).hasMatch())
        return false;
    struct stat st {};
    bool isLink = false;
    if (!openableRegularFile(folderFd, bytes, entry.d_type, st, isLink))
        return false;
    file.attributes = attributesFromStat(st, isLink, name);
    file.name = std::move(name);
    return true;
}

QList<ListedFile> ListMatchingFilesWithAttributes(const QString& folder, const QString& pattern)
{
    QList<ListedFile> files;
    QString base = folder;
    if (!base.endsWith(QDir::separator()))
        base += QDir::separator();
    DIR* dir = ::opendir(nativePath(base).constData());
    if (!dir)
        return files;
    const FileMatcher matcher(pattern);
    ListedFile file;
    while (const dirent* entry = ::readdir(dir))
        if (matcher.take(::dirfd(dir), *entry, file))
            files.append(file);
    ::closedir(dir);
    return files;
}

QStringList ListMatchingFiles(const QString& folder, const QString& pattern)
{
    QStringList names;
    for (const ListedFile& file : ListMatchingFilesWithAttributes(folder, pattern))
        names << file.name;
    return names;
}
