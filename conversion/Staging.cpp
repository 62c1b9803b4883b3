#include "conversion/Staging.h"

#include "common/ErrorReport.h"
#include "platform/EmbeddedPayload.h"
#include "platform/FileAttributes.h"
#include "platform/PrivateTempFolder.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString StagedToolPath()
{
    return privateTempFolder() + QLatin1Char('/') + QLatin1String(StagedToolName);
}

QString StagedEnginePath()
{
    return privateTempFolder() + QLatin1Char('/') + QLatin1String(StagedEngineName);
}

QString StagedServicePath()
{
    return privateTempFolder() + QLatin1Char('/') + QLatin1String(StagedServiceName);
}

namespace {

mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    if (permissions & QFileDevice::ReadOwner)
        mode |= S_IRUSR;
    if (permissions & QFileDevice::WriteOwner)
        mode |= S_IWUSR;
    if (permissions & QFileDevice::ExeOwner)
        mode |= S_IXUSR;
    return mode;
}

[[noreturn]] void failWrite(const QString& path, const QString& reason)
{
    throw StepFailure(QStringLiteral("Path/File access error: %1 cannot be written (%2)").arg(path, reason).toStdString());
}

QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

bool HoldsExactly(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 07777) == modeOf(permissions) && st.st_size == bytes.size();
    if (same) {
        QByteArray content(bytes.size(), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < content.size()) {
            const ssize_t n = ::read(fd, content.data() + done, size_t(content.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        same = done == content.size() && content == bytes;
    }
    ::close(fd);
    return same;
}

void StageFile(const QByteArray& bytes, const QString& path, QFileDevice::Permissions permissions)
{
    const QFileInfo target(path);
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        failWrite(path, file.errorString());
    if (::fchmod(file.handle(), modeOf(permissions)) != 0)
        failWrite(path, lastSystemError());
    file.close();
    // rename() replaces whatever has the name (a file, a link) and never follows a link.
    if (::rename(nativePath(file.fileName()).constData(), nativePath(path).constData()) != 0)
        failWrite(path, lastSystemError());
    file.setAutoRemove(false);
}

QString StageFromPayload(const EmbeddedPayload& payload, int resourceId, const QString& path,
                         QFileDevice::Permissions permissions)
{
    QByteArray bytes;
    try {
        bytes = payload.load(resourceId);
    } catch (const std::exception& e) {
        return QStringLiteral("%1 cannot be taken from the program (%2)")
            .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what()));
    }
    if (HoldsExactly(path, bytes, permissions))
        return {};
    try {
        StageFile(bytes, path, permissions);
    } catch (const StepFailure& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

namespace {

constexpr char LockName[] = "staging.lock";

// True when the open file `fd` is the file named `name` in the folder open at `folder`.
bool stillNamed(int folder, int fd)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, LockName, &named, AT_SYMLINK_NOFOLLOW) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int lockWaitingOutSignals(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

StagingLease::StagingLease(const QString& folder)
{
    folder_ = ::open(nativePath(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return;
    // A run that ends removes the lock file while holding it exclusively: a share taken on
    // a file that has lost its name meanwhile counts for nobody, so the name is opened anew.
    for (;;) {
        fd_ = ::openat(folder_, LockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        if (lockWaitingOutSignals(fd_, LOCK_SH) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        if (stillNamed(folder_, fd_))
            return;
        ::close(fd_);
    }
}

StagingLease::~StagingLease()
{
    // Held exclusively, the file at the name is ours: nobody else can remove it or take a
    // share in it until it is closed, and whoever waits for it opens the name afresh.
    if (fd_ >= 0 && exclusive_ && stillNamed(folder_, fd_))
        ::unlinkat(folder_, LockName, 0);
    if (fd_ >= 0)
        ::close(fd_);
    if (folder_ >= 0)
        ::close(folder_);
}

bool StagingLease::isLast()
{
    if (fd_ < 0)
        return true;
    // Changing a shared lock into an exclusive one gives up the share first; when another
    // run holds one, this run's share is gone, which is what the end of the run means anyway.
    exclusive_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return exclusive_;
}
