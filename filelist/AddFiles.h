#pragma once

#include <QObject>
#include <QString>

class Dialogs;
class ListWindow;

// "Add Docx File(s)": picks .docx files with the open-file dialog and appends each one.
class AddFiles final : public QObject {
    Q_OBJECT
public:
    AddFiles(ListWindow& window, Dialogs& dialogs);

    void PushButton1_Click();

private:
    ListWindow& window_;
    Dialogs& dialogs_;
};

// The dialog's name buffer, in characters: it bounds how many files one selection returns.
inline constexpr int OpenFileNameBuffer = 30000;

// Shown instead of adding anything when a selection does not fit the name buffer.
QString tooManyFilesMessage();
