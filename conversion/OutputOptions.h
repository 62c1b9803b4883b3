#pragma once

#include <QObject>

class Dialogs;
class OutputChoice;
class Settings;

// The "Save Option" frame: where the run puts its pictures. Every change is saved at once:
// the two options whenever one becomes chosen (by the user or by start-up), the folder box
// on every change of its text, and the browse button's choice.
class OutputOptions : public QObject {
    Q_OBJECT
public:
    OutputOptions(OutputChoice& choice, Dialogs& dialogs, Settings& settings);

    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    // Browse for the output folder, starting at the folder last used for adding documents.
    void PushButton6_Click();

private:
    // Saves both options and enables the folder controls exactly when Option1 is chosen.
    void saveChoice();

    OutputChoice& choice_;
    Dialogs& dialogs_;
    Settings& settings_;
};
