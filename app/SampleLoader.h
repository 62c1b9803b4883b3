#pragma once

#include <QObject>
#include <QString>

class Dialogs;
class FileListView;
class Form1;
class Settings;
class Shell;
class QWidget;

// True when any entry of the list has exactly this text (case matters).
bool ListHasText(const FileListView& list, const QString& text);

// Adds the recorded sample documents that still exist and are not listed yet, in the
// order of the record, then asks whether to open the sample folder and opens it on Yes.
// The question comes every time, also when nothing was added.
void LoadSamples(FileListView& list, Settings& settings, Dialogs& dialogs, Shell& shell, QWidget* owner);

// "Load Sample/Example Files".
class SampleLoader : public QObject {
    Q_OBJECT
public:
    SampleLoader(Form1& form, Dialogs& dialogs, Settings& settings, Shell& shell);

    void PushButton5_Click();

private:
    Form1& form_;
    Dialogs& dialogs_;
    Settings& settings_;
    Shell& shell_;
};
