// vellumcast-batch: the batch command. Turns many .docx documents into GIF pages without a
// window, several at once, and a share of a list on each of many machines.

#include "batch/BatchCommand.h"
#include "batch/BatchOptions.h"
#include "batch/EscapedText.h"
#include "batch/StopRequests.h"
#include "platform/EmbeddedPayload.h"
#include "platform/FileAttributes.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

void onBrokenPipe(int) {}

// A reader that has gone (`| head -1`) is no reason to stop converting: the write fails
// (EPIPE) and that stream is written no more. Caught by a handler that does nothing rather
// than ignored, so that the tools and services start with the default again.
void keepOnWhenAReaderGoes()
{
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

// Standard input, output and error closed by the caller (`2>&-`) are opened onto /dev/null:
// otherwise the report or a document opened first would take the number, and the lines
// meant for that stream would go into it.
void keepStandardStreamsApart()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened != fd)
                ::_exit(2);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    keepStandardStreamsApart();
    Q_INIT_RESOURCE(payload);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumcast-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLUMCAST_VERSION));

    // The arguments as the system gives them, every byte of a name kept (pathFromNative);
    // QCoreApplication::arguments() would replace the bytes that are not valid UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << pathFromNative(argv[i]);
    const auto parsed = ParseBatchOptions(arguments);
    if (const QString* error = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "vellumcast-batch: %s\n", EscapedText(*error).toLocal8Bit().constData());
        return 2;
    }
    const BatchOptions& options = std::get<BatchOptions>(parsed);
    if (options.action == BatchOptions::Action::Help) {
        std::fputs(BatchUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.action == BatchOptions::Action::Version) {
        std::printf("vellumcast-batch %s\n", VELLUMCAST_VERSION);
        return 0;
    }

    keepOnWhenAReaderGoes();
    const EmbeddedPayload payload;
    BatchCommand command(options, payload, {stdout, stderr, ::isatty(STDOUT_FILENO) == 1});
    StopRequests stops;
    QObject::connect(&stops, &StopRequests::requested, &command, [&command](int signal, int count) {
        if (count == 1)
            command.stop(signal);
        else
            command.endNow();
    });
    int status = 0;
    QObject::connect(&command, &BatchCommand::finished, &application, [&status](int exitStatus) {
        status = exitStatus;
        QCoreApplication::exit(exitStatus);
    });
    command.start();
    QCoreApplication::exec();
    return status;
}
