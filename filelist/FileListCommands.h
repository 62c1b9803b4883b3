#pragma once

#include <QObject>

class Dialogs;
class ListWindow;

// The file list's own commands: the busy test that makes removal wait while the window shows
// the wait pointer, and "Clear List".
class FileListCommands final : public QObject {
    Q_OBJECT
public:
    FileListCommands(ListWindow& window, Dialogs& dialogs);

    // "Clear List": removes every entry, unless the window shows the wait pointer.
    void PushButton3_Click();

private:
    ListWindow& window_;
    Dialogs& dialogs_;
};
