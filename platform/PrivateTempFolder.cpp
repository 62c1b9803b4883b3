#include "platform/PrivateTempFolder.h"

#include "platform/FileAttributes.h"
#include "platform/StepFailure.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// $TEMP on purpose, not $TMPDIR: the front ends stage into the user's temporary folder
// (the window's own setting), while the tool and the service use $TMPDIR, which whoever
// starts them points at a private folder of the run (ProcessContract::temporaryFolder).
// The platform's folder (QDir::tempPath: $TMPDIR, else /tmp) only when $TEMP does not serve.
QString temporaryFolder()
{
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty()) {
        const QByteArray bytes = nativePath(temp);
        struct stat st {};
        if (::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode)
            && ::access(bytes.constData(), W_OK | X_OK) == 0)
            return QDir::cleanPath(temp);
    }
    return QDir::cleanPath(QDir::tempPath());
}

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The rule every folder of a trusted path keeps; empty when it does.
QString folderRuleBroken(const struct stat& st)
{
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("owned by another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return QStringLiteral("writable by other users");
    return {};
}

// The real path of `folder`, checked folder by folder from the root down. On success
// `fd` holds the last folder, opened without following links, and the result is empty;
// otherwise the result names the folder that failed and why.
QString openTrusted(const QString& folder, QString& realPath, Fd& fd)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return folder + QStringLiteral(": not an absolute path");
    char resolved[PATH_MAX];
    if (!::realpath(nativePath(folder).constData(), resolved))
        return folder + QStringLiteral(": ") + systemError(errno);
    const QByteArray real(resolved);
    realPath = QString::fromUtf8(real);

    fd = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    QByteArray walked = "/";
    for (const QByteArray& name : real.split('/')) {
        if (!name.isEmpty()) {
            fd = Fd(::openat(fd.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            walked += (walked.endsWith('/') ? "" : "/") + name;
        }
        const QString where = QString::fromUtf8(walked);
        if (fd.get() < 0)
            return where + QStringLiteral(": ") + (errno == ELOOP || errno == ENOTDIR ? QStringLiteral("changed while it was checked")
                                                                                      : systemError(errno));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return where + QStringLiteral(": ") + systemError(errno);
        const QString broken = folderRuleBroken(st);
        if (!broken.isEmpty())
            return where + QStringLiteral(": ") + broken;
    }
    return {};
}

// The private folder inside the trusted folder open at `base`; empty on success, else why not.
QString openPrivate(int base, const QString& path)
{
    const QByteArray name = QStringLiteral("vellumcast-%1").arg(::geteuid()).toUtf8();
    if (::mkdirat(base, name.constData(), 0700) != 0 && errno != EEXIST)
        return path + QStringLiteral(": cannot be created (") + systemError(errno) + QLatin1Char(')');
    const Fd folder(::openat(base, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        const int error = errno;
        struct stat st {};
        if (::fstatat(base, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return path + (S_ISLNK(st.st_mode) ? QStringLiteral(": a symbolic link") : QStringLiteral(": not a folder"));
        return path + QStringLiteral(": ") + systemError(error);
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0)
        return path + QStringLiteral(": ") + systemError(errno);
    if (st.st_uid != ::geteuid())
        return path + QStringLiteral(": owned by another user");
    // Our own folder, inside a folder no other account can change: closing it is safe.
    if ((st.st_mode & 077) != 0
        && (::fchmodat(base, name.constData(), 0700, 0) != 0 || ::fstat(folder.get(), &st) != 0
            || (st.st_mode & 077) != 0))
        return path + QStringLiteral(": cannot be made private");
    return {};
}

QString cacheFolder()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (QDir::isAbsolutePath(cache))
        return QDir::cleanPath(cache);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.cache"));
}

} // namespace

QString untrustedBecause(const QString& folder)
{
    QString real;
    Fd fd;
    return openTrusted(folder, real, fd);
}

QStringList privateFolderBases()
{
    QStringList bases{temporaryFolder()};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        bases << QDir::cleanPath(runtime);
    bases << cacheFolder();
    return bases;
}

QString privateTempFolder()
{
    QStringList refusals;
    const QStringList bases = privateFolderBases();
    for (qsizetype i = 0; i < bases.size(); ++i) {
        const QString& base = bases[i];
        // A fresh account may have no cache folder yet: it is the user's own to create.
        if (i == bases.size() - 1)
            ::mkdir(nativePath(base).constData(), 0700);
        QString real;
        Fd fd;
        QString refusal = openTrusted(base, real, fd);
        const QString folder = (real.isEmpty() ? base : real) + QStringLiteral("/vellumcast-") + QString::number(::geteuid());
        if (refusal.isEmpty())
            refusal = openPrivate(fd.get(), folder);
        if (refusal.isEmpty())
            return folder;
        refusals << refusal;
    }
    throw StepFailure(refusals.join(QLatin1Char('\n')).toStdString());
}
