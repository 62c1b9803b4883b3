/*
 * Walks `subfolder` one name at a time, each step relative to the descriptor of the folder above:
 * make it if missing, open it without following a link, check its owner. The first problem ends
 * the walk and is returned; an empty result means every folder is ready.
 */
#include "batch/TreeFolders.h"

#include "platform/FileAttributes.h"

#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's message, lowercased to sit inside the parentheses of a sentence: "(no such file or
// directory)".
QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error)).toLower();
}

} // namespace

QString MakeTreeFolder(const QString& outFolder, const QString& subfolder)
{
    // The output folder itself is the user's choice, links and all.
    int folder = ::open(nativePath(outFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return QStringLiteral("cannot open the folder %1 (%2)").arg(outFolder, reason(errno));
    QString path = outFolder;
    QString why;
    // Empty parts are skipped, so "2019//letters/" gives the same two folders as "2019/letters";
    // an empty `subfolder` makes nothing and returns nothing.
    for (const QString& name : subfolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + name;
        const QByteArray native = nativePath(name);
        // "." and ".." are refused before anything is made: ".." would climb above `outFolder`.
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            why = QStringLiteral("%1 is not a folder below %2").arg(path, outFolder);
            break;
        }
        // A name that already exists is taken as it is; the open below decides whether it can be
        // used as a folder.
        if (::mkdirat(folder, native.constData(), 0777) != 0 && errno != EEXIST) {
            why = QStringLiteral("cannot make the folder %1 (%2)").arg(path, reason(errno));
            break;
        }
        // The open fails on a link; the fstatat that does not follow links tells a link apart from
        // a plain file and from other errors.
        const int next = ::openat(folder, native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat entry {};
            if (::fstatat(folder, native.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
                why = QStringLiteral("%1 is a symbolic link; pages are never written through one").arg(path);
            else if (error == ENOTDIR)
                why = QStringLiteral("%1 is not a folder").arg(path);
            else
                why = QStringLiteral("cannot open the folder %1 (%2)").arg(path, reason(error));
            break;
        }
        ::close(folder);
        // The folder above is closed only once the next one is open; the close after the loop
        // releases whichever folder was reached last.
        folder = next;
        struct stat opened {};
        if (::fstat(folder, &opened) != 0) {
            why = QStringLiteral("cannot open the folder %1 (%2)").arg(path, reason(errno));
            break;
        }
        // Compared with the effective user, so a folder of another account is refused even when it
        // already exists.
        if (opened.st_uid != ::geteuid()) {
            why = QStringLiteral("the folder %1 belongs to another account").arg(path);
            break;
        }
    }
    ::close(folder);
    return why;
}
