/*
 * Returns the executable's folder, or a test override held in a function-local static.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString& overridden()
{
    static QString folder;
    return folder;
}
} // namespace

QString programFolder()
{
    // Native separators apply to the override too.
    const QString folder = overridden().isEmpty() ? QCoreApplication::applicationDirPath() : overridden();
    return QDir::toNativeSeparators(folder);
}

void overrideProgramFolder(const QString& folder)
{
    overridden() = folder;
}
