/*
 * Opens a folder through the shell as a file URL; a failed open leaves only one warning line.
 */
#include "conversion/ResultsFolder.h"

#include "platform/Shell.h"

#include <QDir>
#include <QUrl>
#include <QtDebug>

void OpenResultsFolder(Shell& shell, const QString& folder)
{
    if (!shell.open(QUrl::fromLocalFile(folder)))
        qWarning().noquote() << "Vellumcast: could not open the folder" << QDir::toNativeSeparators(folder)
                             << "in a file manager";
}
