#pragma once

#include <QString>

class Dialogs;
class QWidget;

// The modal folder chooser: opens at `startFolder` when it exists (otherwise at the
// chooser's default place) and returns the chosen folder's path without a trailing
// separator (the root stays "/"), or the empty text when the user cancels.
QString ChooseFolder(Dialogs& dialogs, QWidget* owner, const QString& title, const QString& startFolder);
