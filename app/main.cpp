/*
 * Starts the program. A command line that needs no window is answered under QCoreApplication.
 * Otherwise a QApplication parses the command line again and either answers it or starts Program
 * with the listed documents and runs the event loop.
 */
#include "app/CommandLine.h"
#include "app/Program.h"

#include <QApplication>
#include <QDir>

namespace {
QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
} // namespace

int main(int argc, char* argv[])
{
    // --help and --version (and a refused command line, where no window could open anyway)
    // answer without a window system.
    if (answersWithoutWindowSystem(argumentsOf(argc, argv), QDir::currentPath())) {
        QCoreApplication app(argc, argv);
        return readCommandLine(app.arguments(), QDir::currentPath()).answer();
    }

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(VELLUMCAST_APP_ID));
    const CommandLine commandLine = readCommandLine(app.arguments(), QDir::currentPath());
    if (commandLine.action != CommandLine::Action::Start)
        return commandLine.answer();

    // The payload resource is registered before Program is built, so its contents are available
    // from the start.
    Q_INIT_RESOURCE(payload);
    Program program;
    // When this environment variable is set, the program prints the list and quits once it is
    // listed.
    if (qEnvironmentVariableIsSet("VELLUMCAST_TEST_PRINT_LIST"))
        program.printListAndQuitOnceListed();
    commandLine.printNotices();
    program.start(commandLine.documents);
    return app.exec();
}
