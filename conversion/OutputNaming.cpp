#include "conversion/OutputNaming.h"

#include "conversion/PathOperations.h"
#include "platform/FileAttributes.h"

#include <sys/stat.h>

std::optional<QString> OutputPathFor(const QString& source, bool option1, bool option2, const QString& folder,
                                     QChar separator)
{
    const QString gifName = StripExtension(FileNameOf(source, separator)) + QStringLiteral(".gif");
    if (option1)
        return CollapseBackslashes(folder + separator + gifName, separator);
    if (option2)
        return CollapseBackslashes(FolderOf(source, separator) + separator + gifName, separator);
    return std::nullopt;
}

namespace {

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
