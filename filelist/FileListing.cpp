#include "filelist/FileListing.h"

#include "platform/FileAttributes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsExistingFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Non-blocking, so that a named pipe is not waited on.
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return file;
}

namespace {

QRegularExpression wildcard(const QString& pattern)
{
    // "*.*" lists every file, also names without a dot.
    const QString effective = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    return QRegularExpression::fromWildcard(effective, Qt::CaseInsensitive);
}

} // namespace

QStringList ListMatchingFiles(const QString& folder, const QString& pattern)
{
    QString base = folder;
    if (!base.endsWith(QDir::separator()))
        base += QDir::separator();

    QStringList names;
    DIR* dir = ::opendir(nativePath(base).constData());
    if (!dir)
        return names;
    QRegularExpression match = wildcard(pattern);
    match.optimize();
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (!match.match(name).hasMatch())
            continue;
        if (IsExistingFile(base + name))
            names << name;
    }
    ::closedir(dir);
    return names;
}
