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

// A wildcard as the listing applies it: case-insensitive, and "*.*" takes every name (also
// names without a dot).
class Wildcard {
public:
    explicit Wildcard(const QString& pattern)
        : all_(pattern == QLatin1String("*.*")), regex_(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive))
    {
        regex_.optimize();
    }

    bool matches(const QString& name) const { return all_ || regex_.match(name).hasMatch(); }

private:
    bool all_;
    QRegularExpression regex_;
};

} // namespace

bool IsExistingFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return openableNonFolder(::open(nativePath(path).constData(), OpenForTest), st);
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
    const int dirFd = ::dirfd(dir);
    const Wildcard match(pattern);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR)
            continue;
        const char* bytes = entry->d_name;
        if (bytes[0] == '.' && (bytes[1] == '\0' || (bytes[1] == '.' && bytes[2] == '\0')))
            continue;
        const QString name = QFile::decodeName(bytes);
        if (!match.matches(name))
            continue;
        // A name that is not valid UTF-8 has no text that names this file: it cannot be
        // opened through its entry's path, so it is not listed.
        if (QFile::encodeName(name) != QByteArrayView(bytes))
            continue;
        struct stat st {};
        if (!openableNonFolder(::openat(dirFd, bytes, OpenForTest), st))
            continue;
        bool isLink = entry->d_type == DT_LNK;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat own {};
            isLink = ::fstatat(dirFd, bytes, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        }
        files.append({name, attributesFromStat(st, isLink, name)});
    }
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
