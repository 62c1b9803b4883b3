#pragma once

#include <QString>
#include <QStringList>

// What the program is asked on its command line:
//
//   vellumcast [options] [documents and folders...]
//
// -h/--help and -v/--version print their text and end the program. Each document or folder
// becomes an absolute path (relative ones are taken from `workingFolder`), in the order given.
// An address "scheme://..." (the scheme two characters at least, so that no name is taken
// for one) is no path: a file:// address of this machine (no host, or "localhost") names
// its local file; any other address is not listed but named in `notices`.
struct CommandLine {
    enum class Action {
        Start,        // open the window with `documents` listed
        PrintHelp,    // print `text` on standard output and end
        PrintVersion, // print `text` on standard output and end
        Refuse,       // print `text` on the error stream and end with status 1
    };

    Action action = Action::Start;
    QString text;
    QStringList documents;
    // Lines for the error stream about arguments that are not listed, in their order.
    QStringList notices;

    // Prints the text of a non-starting action and gives the program's exit status.
    int answer() const;
    // Prints `notices` on the error stream.
    void printNotices() const;
};

// `arguments` as QCoreApplication::arguments() gives them: the program's name first.
CommandLine readCommandLine(const QStringList& arguments, const QString& workingFolder);

// Whether the program can answer `arguments` (all of them, Qt's own options included, as
// main() receives them) without starting a window system: for help and version, and for a
// refused command line when there is no window system to start anyway (no display in the
// environment, no -platform option), so that it is refused with a message rather than
// ended by Qt. A command line that would be refused only because of Qt's own options
// (such as -style) is read again once the application object has taken those out.
bool answersWithoutWindowSystem(const QStringList& arguments, const QString& workingFolder);
