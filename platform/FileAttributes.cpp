#include "platform/FileAttributes.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

namespace {

// Read-only is the file's own permission for this user (owner, group or other class),
// as a Windows user sees a read-only flag; root's power to write anyway does not count.
bool writableByPermissions(const struct stat& st)
{
    const uid_t uid = ::geteuid();
    if (st.st_uid == uid)
        return st.st_mode & S_IWUSR;
    if (st.st_gid == ::getegid())
        return st.st_mode & S_IWGRP;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == st.st_gid)
            return st.st_mode & S_IWGRP;
    return st.st_mode & S_IWOTH;
}

} // namespace

int attributesFromStat(const struct stat& target, bool isLink, const QString& name)
{
    int bits = isLink ? Attribute::ReparsePoint : 0;
    if (S_ISDIR(target.st_mode))
        bits |= Attribute::Directory;
    else if (S_ISREG(target.st_mode))
        bits |= Attribute::Archive; // a pipe, socket or device file is neither
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        bits |= Attribute::Hidden;
    if (!writableByPermissions(target))
        bits |= Attribute::ReadOnly;
    return bits;
}

int fileAttributes(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QByteArray bytes = nativePath(path);
    struct stat link {};
    if (::lstat(bytes.constData(), &link) != 0)
        return -1;

    struct stat target = link;
    const bool isLink = S_ISLNK(link.st_mode);
    if (isLink && ::stat(bytes.constData(), &target) != 0)
        target = link; // dangling: a link and nothing more

    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return attributesFromStat(target, isLink, trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1));
}
