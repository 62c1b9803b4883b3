#pragma once

#include <QString>

class Shell;

// The caption of the command that opens the folder with a run's pictures.
inline QString OpenFolderCaption()
{
    return QStringLiteral("Open Folder");
}

// Opens `folder` in the desktop's file manager. When nothing could be started for it, one
// line on the error stream says so; the user is not interrupted by another dialog.
void OpenResultsFolder(Shell& shell, const QString& folder);
