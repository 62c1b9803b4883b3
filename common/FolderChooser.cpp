/*
 * Asks for a folder and trims trailing separators from the answer.
 */
#include "common/FolderChooser.h"

#include "platform/Dialogs.h"

#include <QDir>

QString ChooseFolder(Dialogs& dialogs, QWidget* owner, const QString& title, const QString& startFolder)
{
    QString chosen = dialogs.chooseFolder(owner, title, startFolder);
    // Size above one keeps the root "/".
    while (chosen.size() > 1 && chosen.endsWith(QDir::separator()))
        chosen.chop(1);
    return chosen;
}
