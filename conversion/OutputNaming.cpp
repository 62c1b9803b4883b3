#include "conversion/OutputNaming.h"

#include "conversion/PathOperations.h"
#include "platform/FileAttributes.h"

#include <sys/stat.h>

namespace {

QString gifNameOf(const QString& source, QChar separator)
{
    return StripExtension(FileNameOf(source, separator)) + QStringLiteral(".gif");
}

QString stemOf(const QString& outputPath)
{
    return outputPath.endsWith(QLatin1String(".gif")) ? outputPath.chopped(4) : outputPath;
}

bool isPageNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.front() == QLatin1Char('0'))
        return false;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

std::optional<struct stat> statOf(const QString& path)
{
    struct stat st {};
    if (::stat(nativePath(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

} // namespace

QString OutputPathInFolder(const QString& source, const QString& folder, QChar separator)
{
    return CollapseBackslashes(folder + separator + gifNameOf(source, separator), separator);
}

QString OutputPathBeside(const QString& source, QChar separator)
{
    return CollapseBackslashes(FolderOf(source, separator) + separator + gifNameOf(source, separator), separator);
}

QString FirstPageName(const QString& outputPath)
{
    return stemOf(outputPath) + QStringLiteral("_1.gif");
}

std::optional<QString> ListedDocumentReplacedBy(const QString& outputPath, const QStringList& entries)
{
    const QString output = QDir::cleanPath(outputPath);
    const QString pagePrefix = stemOf(output) + QLatin1Char('_');
    // Only an output that exists can be the same file as an entry under another name.
    const std::optional<struct stat> existing = statOf(output);
    for (const QString& entry : entries) {
        const QString listed = QDir::cleanPath(entry);
        if (listed == output)
            return entry;
        if (listed.startsWith(pagePrefix) && listed.endsWith(QLatin1String(".gif"))
            && isPageNumber(QStringView(listed).sliced(pagePrefix.size()).chopped(4)))
            return entry;
        if (existing) {
            const std::optional<struct stat> st = statOf(listed);
            if (st && st->st_dev == existing->st_dev && st->st_ino == existing->st_ino)
                return entry;
        }
    }
    return std::nullopt;
}
