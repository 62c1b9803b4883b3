#include "conversion/OutputNaming.h"

#include "common/PathOperations.h"

namespace {

QString gifNameOf(const QString& source, QChar separator)
{
    return StripExtension(FileNameOf(source, separator)) + QStringLiteral(".gif");
}

QString stemOf(const QString& outputPath)
{
    return outputPath.endsWith(QLatin1String(".gif")) ? outputPath.chopped(4) : outputPath;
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

QString PageName(const QString& outputPath, int page)
{
    return stemOf(outputPath) + QLatin1Char('_') + QString::number(page) + QStringLiteral(".gif");
}

QString FirstPageName(const QString& outputPath)
{
    return PageName(outputPath, 1);
}
