#include "common/PathOperations.h"

#include "platform/FileAttributes.h"

#include <cerrno>
#include <cstdlib>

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

QString AbsolutePath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    char* current = ::getcwd(nullptr, 0);
    if (!current)
        return QDir::cleanPath(path);
    const QString folder = pathFromNative(current);
    std::free(current);
    return QDir::cleanPath(folder + QLatin1Char('/') + path);
}

QString ResolvedPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    char* resolved = ::realpath(nativePath(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString text = pathFromNative(resolved);
    std::free(resolved);
    return text;
}

bool MakeFolderPath(const QString& path)
{
    const QByteArray bytes = nativePath(QDir::cleanPath(path));
    for (qsizetype end = 1; end <= bytes.size(); ++end) {
        if (end < bytes.size() && bytes[end] != '/')
            continue;
        const QByteArray folder = bytes.first(end);
        struct stat st {};
        if (::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return IsFolder(path);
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

QString CollapseDoubledSeparators(const QString& path, QChar separator)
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

void DeleteFileQuietly(const QString& path)
{
    ForceDeleteFile(path);
}

// Here a file's own mode never decides whether it can be deleted: its folder's does. So a
// read-only file goes like any other, and nothing is changed on the way; in particular no
// mode is set by path, where a name swapped meanwhile would hand the new mode to whatever
// it now names. unlink() never removes a folder, and removes a link, not what it points to.
bool ForceDeleteFile(const QString& path)
{
    return !path.isEmpty() && ::unlink(nativePath(path).constData()) == 0;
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
