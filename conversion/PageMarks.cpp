#include "conversion/PageMarks.h"

#include "common/PathOperations.h"
#include "platform/FileAttributes.h"

#include "pagemark/WholeGif.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How far a look goes: the mark, the whole file's records, the picture.
enum class Look { Mark, Whole, Picture };

// The file open as `fd`, as LookAt, LookAtWhole or LookAtPicture describe it.
MarkedFile describe(int fd, Look look = Look::Mark)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    MarkedFile file;
    file.stamp = {true, quint64(st.st_dev), quint64(st.st_ino),
                  qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size)};
    file.ours = st.st_uid == ::geteuid();
    file.mark = pagemark::readFrom(fd);
    file.whole = look == Look::Whole && file.mark && pagemark::isWholeGif(fd);
    if (look == Look::Picture && file.mark)
        file.picture = pagemark::readPicture(fd);
    return file;
}

// Opens a name for a look: never through a link, never waiting for a pipe's writer.
int openForLook(int folderFd, const char* name)
{
    return ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

} // namespace

std::optional<pagemark::Digest> SourceDigest(const QString& source)
{
    // The resolved path's own bytes, as the tool digests them (nativePath gives them back
    // exactly).
    const QString resolved = ResolvedPath(source);
    if (resolved.isEmpty())
        return std::nullopt;
    return pagemark::digestOfPath(nativePath(resolved).toStdString());
}

namespace {

MarkedFile lookAt(const QString& path, Look look)
{
    if (path.isEmpty())
        return {};
    const int fd = openForLook(AT_FDCWD, nativePath(path).constData());
    if (fd < 0)
        return {};
    const MarkedFile file = describe(fd, look);
    ::close(fd);
    return file;
}

} // namespace

MarkedFile LookAt(const QString& path)
{
    return lookAt(path, Look::Mark);
}

MarkedFile LookAtWhole(const QString& path)
{
    return lookAt(path, Look::Whole);
}

MarkedFile LookAtPicture(const QString& path)
{
    return lookAt(path, Look::Picture);
}

bool IsOwnPage(const MarkedFile& file, const pagemark::Digest& digest)
{
    return file.stamp.exists && file.ours && file.mark && file.mark->sourceDigest == digest;
}

bool IsForeignPage(const MarkedFile& file, const pagemark::Digest& digest)
{
    return file.stamp.exists && file.mark && (file.mark->sourceDigest != digest || !file.ours);
}

bool RemoveOwnPage(const QString& path, const pagemark::Digest& digest)
{
    const QString absolute = AbsolutePath(path);
    const int folder = ::open(nativePath(FolderOf(absolute, QLatin1Char('/'))).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const QByteArray name = nativePath(FileNameOf(absolute, QLatin1Char('/')));
    bool removed = false;
    if (const int fd = openForLook(folder, name.constData()); fd >= 0) {
        const MarkedFile file = describe(fd);
        ::close(fd);
        // The name still names the file just checked: in a folder where others may rename,
        // what is unlinked is at worst a name someone else put there, never another file
        // of ours (sticky folders let nobody else rename our files).
        struct stat now {};
        removed = IsOwnPage(file, digest)
            && ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode)
            && quint64(now.st_dev) == file.stamp.device && quint64(now.st_ino) == file.stamp.inode
            && ::unlinkat(folder, name.constData(), 0) == 0;
    }
    ::close(folder);
    return removed;
}
