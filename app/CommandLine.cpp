#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

#include <cstdio>

namespace {

// The scheme of an address "scheme://...", in lower case: a letter, then letters, digits,
// "+", "-" or ".", two characters at least, so that a one-letter drive or folder name
// ("c://x") is never taken for one. Empty when `argument` is no address: a name with a colon
// elsewhere ("a:b.docx", "notes/a://b") is a name like any other.
QString schemeOf(const QString& argument)
{
    const qsizetype end = argument.indexOf(QLatin1String("://"));
    if (end < 2)
        return {};
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = argument[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other))
            return {};
    }
    return argument.left(end).toLower();
}

// The path a file:// address names on this machine, percent-decoded; empty when the address
// names another machine's file (or no file at all).
QString localPathOf(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || url.port() != -1)
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}

// A document or folder as an absolute native path.
QString absolutePath(const QString& path, const QString& workingFolder)
{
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
    for (const QString& argument : parser.positionalArguments()) {
        const QString scheme = schemeOf(argument);
        const QString path = scheme.isEmpty() ? argument
            : scheme == QLatin1String("file") ? localPathOf(argument)
                                              : QString();
        if (!scheme.isEmpty() && path.isEmpty())
            result.notices << QStringLiteral("vellumcast: not a local file: ") + argument;
        else
            result.documents << absolutePath(path, workingFolder);
    }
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

void CommandLine::printNotices() const
{
    for (const QString& notice : notices)
        std::fputs((notice + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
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
