/*
 * Builds the GIF output path for a source and the names of its page files. The page rules come
 * from PageNames, which works on UTF-16 views, so these functions convert between QString and
 * those views.
 */
#include "conversion/OutputNaming.h"

#include "common/PathOperations.h"
#include "pagenames/PageNames.h"

namespace {

QString gifNameOf(const QString& source, QChar separator)
{
    return StripExtension(FileNameOf(source, separator)) + QStringLiteral(".gif");
}

std::u16string_view viewOf(QStringView text)
{
    // The view borrows the QString's buffer and is only valid while that string lives; stringOf
    // copies the result back.
    return {text.utf16(), size_t(text.size())};
}

QString stringOf(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

} // namespace

QString OutputPathInFolder(const QString& source, const QString& folder, QChar separator)
{
    // For source "/d/report.docx" and folder "/out/", the doubled separator in "/out//report.gif"
    // collapses to "/out/report.gif".
    return CollapseDoubledSeparators(folder + separator + gifNameOf(source, separator), separator);
}

QString OutputPathBeside(const QString& source, QChar separator)
{
    return CollapseDoubledSeparators(FolderOf(source, separator) + separator + gifNameOf(source, separator), separator);
}

QString OutputStemOf(const QString& outputPath)
{
    return stringOf(PageNames::stemOf(viewOf(outputPath)));
}

QString PageName(const QString& outputPath, int page)
{
    return stringOf(PageNames::pageFile(viewOf(outputPath), page));
}

QString FirstPageName(const QString& outputPath)
{
    return PageName(outputPath, 1);
}

std::optional<QString> PageOwnerOf(const QString& stem)
{
    if (const auto numbered = PageNames::numberedStemOf(viewOf(stem)))
        return stringOf(numbered->owner);
    return std::nullopt;
}

std::optional<QString> PageStemOf(const QString& name)
{
    // The ".gif" check is case-sensitive, so "x_2.GIF" is never taken for a page.
    if (!name.endsWith(QLatin1String(".gif")))
        return std::nullopt;
    return PageOwnerOf(OutputStemOf(name));
}
