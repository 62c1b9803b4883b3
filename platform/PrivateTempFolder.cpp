#include "platform/PrivateTempFolder.h"

#include "app/ErrorReport.h"
#include "platform/FileAttributes.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

[[noreturn]] void refuse(const QString& folder, const QString& why)
{
    throw StepFailure(QStringLiteral("Path/File access error: %1 %2").arg(folder, why).toStdString());
}

} // namespace

QString privateTempFolder()
{
    const QString folder = temporaryFolder() + QStringLiteral("/vellumcast-") + QString::number(::geteuid());
    const QByteArray bytes = nativePath(folder);
    if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST)
        refuse(folder, QStringLiteral("cannot be created (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));

    struct stat st {};
    if (::lstat(bytes.constData(), &st) != 0)
        refuse(folder, QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISLNK(st.st_mode))
        refuse(folder, QStringLiteral("is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        refuse(folder, QStringLiteral("is not a folder"));
    if (st.st_uid != ::geteuid())
        refuse(folder, QStringLiteral("belongs to another user"));
    if ((st.st_mode & 077) != 0 && ::chmod(bytes.constData(), 0700) != 0)
        refuse(folder, QStringLiteral("cannot be made private"));
    return folder;
}
