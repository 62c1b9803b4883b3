#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

#include <cstdio>

namespace {

// A document or folder as an absolute native path; a file: URL (as some launchers pass
// them) stands for its local path.
QString absolutePath(const QString& argument, const QString& workingFolder)
{
    QString path = argument;
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (url.isLocalFile())
            path = url.toLocalFile();
    }
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path)));
}

} // namespace

CommandLine readCommandLine(const QStringList& arguments, const QString& workingFolder)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Turns Word .docx documents into GIF images, one GIF per page.\n"
                       "The documents named are listed in the window; a folder adds every\n"
                       ".docx document in it and in all folders below it."));
    // Our own help option rather than addHelpOption(): that one also offers --help-all, whose
    // text only QCommandLineParser::process() can print, and that ends the process itself.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("documents"),
                                 QStringLiteral("Documents and folders to list."),
                                 QStringLiteral("[documents...]"));

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Refuse;
        result.text = parser.errorText() + QLatin1Char('\n')
            + QStringLiteral("Try '%1 --help' for more information.\n")
                  .arg(arguments.isEmpty() ? QStringLiteral("vellumcast") : arguments.constFirst());
        return result;
    }
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::PrintHelp;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::PrintVersion;
        result.text = QStringLiteral("vellumcast %1\n").arg(QStringLiteral(VELLUMCAST_VERSION));
        return result;
    }
    for (const QString& argument : parser.positionalArguments())
        result.documents << absolutePath(argument, workingFolder);
    return result;
}

bool answersWithoutWindowSystem(const QStringList& arguments, const QString& workingFolder)
{
    switch (readCommandLine(arguments, workingFolder).action) {
    case CommandLine::Action::PrintHelp:
    case CommandLine::Action::PrintVersion:
        return true;
    case CommandLine::Action::Start:
        return false;
    case CommandLine::Action::Refuse:
        break;
    }
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return false;
    }
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        for (const QLatin1String option : {QLatin1String("-platform"), QLatin1String("--platform")}) {
            if (argument == option || argument.startsWith(option + QLatin1Char('=')))
                return false;
        }
    }
    return true;
}

int CommandLine::answer() const
{
    switch (action) {
    case Action::PrintHelp:
    case Action::PrintVersion:
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    case Action::Refuse:
        std::fputs(text.toLocal8Bit().constData(), stderr);
        return 1;
    case Action::Start:
        break;
    }
    return 0;
}
