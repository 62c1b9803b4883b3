#pragma once

#include <QObject>
#include <QString>

class Dialogs;
class QIcon;
class FileListView;
class Form1;
class RandomSource;
class Settings;
class Shell;

// The maker's home page (a build setting; empty when the build names none).
QString HomePage();

// Start-up and shut-down of the main window. Form_Load dresses the window, records the
// sample documents on first use and restores the output choice; it runs once, before the
// window is shown. Closing the window ends the program (Form_Unload). From its creation
// on, a problem with the settings file is shown to the user once, naming the file.
class Startup : public QObject {
    Q_OBJECT
public:
    // `homePage` is the page MaybeOpenHomePage opens now and then (empty: none).
    Startup(Form1& form, Dialogs& dialogs, Settings& settings, Shell& shell, RandomSource& random,
            QString homePage = HomePage());

    void Form_Load();
    // Ends the program at once: no further event is handled. Every setting is already saved.
    void Form_Unload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form1& form_;
    Dialogs& dialogs_;
    Settings& settings_;
    Shell& shell_;
    RandomSource& random_;
    QString homePage_;
};

// The program's icon: 32 x 32, 48 x 48, 128 x 128 and 256 x 256.
QIcon ProgramIcon();

// Gives the window the button-face colours of a skin when the file "x/o.cjs" lies beside the
// program as an ordinary file; otherwise nothing changes.
void ApplySkin(Form1& form);

// On one start in a hundred (a draw of 7 from 1..100, seeded with the seconds since
// midnight) opens the maker's home page `address`. Without an address nothing is drawn and
// nothing opened. Throws StepFailure when the page cannot be opened.
void MaybeOpenHomePage(Shell& shell, RandomSource& random, const QString& address = HomePage());

// The user's desktop folder in native form, or empty when it cannot be found.
QString DesktopFolder();

// The default output folder: the desktop folder followed by the separator. Without a
// desktop folder (none found, or it does not exist), the user's home folder followed by
// the separator.
QString DefaultOutputFolder(const QString& desktop = DesktopFolder());

// The file list's one column: header " Word File(s)", 7000 twips wide.
void SetUpListColumn(FileListView& list);
