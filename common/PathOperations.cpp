#include "common/PathOperations.h"

#include "platform/FileAttributes.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

bool PathExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(nativePath(path).constData(), &st) == 0;
}

bool IsFolder(const QString& path)
{
    const int bits = fileAttributes(path);
    return bits >= 0 && (bits & Attribute::Directory);
}

namespace {

QString collapsePairs(const QString& text, QChar separator)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i; // a pair becomes one; the scan goes on after the pair
    }
    return out;
}

} // namespace

QString CollapseBackslashes(const QString& path, QChar separator)
{
    if (!path.startsWith(separator))
        return collapsePairs(path, separator);
    qsizetype first = 0;
    while (first < path.size() && path[first] == separator)
        ++first;
    // Windows keeps a network path's leading double backslash; a POSIX path has no such
    // prefix, so its leading run becomes the single root separator.
    const int leading = separator == QLatin1Char('\\') ? 2 : 1;
    return QString(leading, separator) + collapsePairs(path.mid(first), separator);
}

namespace {

bool isRegularOrLink(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

void DeleteFileQuietly(const QString& path)
{
    if (path.isEmpty())
        return;
    const QByteArray bytes = nativePath(path);
    if (!isRegularOrLink(bytes))
        return;
    if (::unlink(bytes.constData()) == 0)
        return;
    ForceDeleteFile(path);
}

bool ForceDeleteFile(const QString& path)
{
    const QByteArray bytes = nativePath(path);
    if (!isRegularOrLink(bytes))
        return false;
    // A read-only file: make it writable, then delete it.
    struct stat st {};
    const bool madeWritable = ::lstat(bytes.constData(), &st) == 0 && !S_ISLNK(st.st_mode)
        && ::chmod(bytes.constData(), (st.st_mode & 07777) | S_IWUSR) == 0;
    if (::unlink(bytes.constData()) == 0)
        return true;
    if (madeWritable)
        ::chmod(bytes.constData(), st.st_mode & 07777); // it stays, as it was
    return false;
}

QString FileNameOf(const QString& path, QChar separator)
{
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString FolderOf(const QString& path, QChar separator)
{
    return path.left(path.lastIndexOf(separator) + 1);
}

QString StripExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}
