#include "filelist/FileListing.h"

#include "platform/FileAttributes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int OpenForTest = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY; // never waits on a pipe

bool openableNonFolder(int fd, struct stat& st)
{
    if (fd < 0)
        return false;
    const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return file;
}

} // namespace

bool IsExistingFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return openableNonFolder(::open(nativePath(path).constData(), OpenForTest), st);
}

FileMatcher::FileMatcher(const QString& pattern)
    : all_(pattern == QLatin1String("*.*")), regex_(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive))
{
    regex_.optimize();
}

bool FileMatcher::take(int folderFd, const dirent& entry, ListedFile& file) const
{
    if (entry.d_type == DT_DIR)
        return false;
    const char* bytes = entry.d_name;
    if (bytes[0] == '.' && (bytes[1] == '\0' || (bytes[1] == '.' && bytes[2] == '\0')))
        return false;
    QString name = QFile::decodeName(bytes);
    if (!all_ && !regex_.match(name).hasMatch())
        return false;
    // A name that is not valid UTF-8 has no text that names this file: it cannot be
    // opened through its entry's path, so it is not listed.
    if (QFile::encodeName(name) != QByteArrayView(bytes))
        return false;
    struct stat st {};
    if (!openableNonFolder(::openat(folderFd, bytes, OpenForTest), st))
        return false;
    bool isLink = entry.d_type == DT_LNK;
    if (entry.d_type == DT_UNKNOWN) {
        struct stat own {};
        isLink = ::fstatat(folderFd, bytes, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    }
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
