#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Dialogs;
class Form1;

// "Add Docx File(s)": picks .docx files with the open-file dialog and appends each one.
class AddFiles final : public QObject {
    Q_OBJECT
public:
    // `applicationTitle` gives the caption of the program's own messages.
    AddFiles(Form1& window, Dialogs& dialogs, std::function<QString()> applicationTitle);

    void PushButton1_Click();

private:
    Form1& window_;
    Dialogs& dialogs_;
    std::function<QString()> applicationTitle_;
};

// The dialog's name buffer, in characters: it bounds how many files one selection returns.
inline constexpr int OpenFileNameBuffer = 30000;

// Shown instead of adding anything when a selection does not fit the name buffer.
QString tooManyFilesMessage();
