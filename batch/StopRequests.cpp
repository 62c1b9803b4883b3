#include "batch/StopRequests.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGINT, SIGTERM, SIGHUP};

int pipeEnds[2] = {-1, -1};
pthread_t mainThread;
volatile sig_atomic_t waitingOutside = 0;
volatile sig_atomic_t firstStop = 0; // the first stop signal that came, or 0

void onSignal(int signal)
{
    if (waitingOutside)
        ::_exit(128 + signal);
    // Only the main thread's calls are to be interrupted: another thread that caught it
    // hands it on.
    if (!::pthread_equal(::pthread_self(), mainThread)) {
        ::pthread_kill(mainThread, signal);
        return;
    }
    const int saved = errno;
    if (firstStop == 0)
        firstStop = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

StopRequests::StopRequests(QObject* parent)
    : QObject(parent)
{
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep ending the program at once
    mainThread = ::pthread_self();
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopRequests::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: see the class
    for (int signal : Handled)
        ::sigaction(signal, &action, nullptr);
}

StopRequests::~StopRequests()
{
    for (int signal : Handled)
        ::signal(signal, SIG_DFL);
}

bool StopRequests::arrived()
{
    return firstStop != 0;
}

StopRequests::OutsideWait::OutsideWait()
{
    waitingOutside = 1;
    // One that came just before the wait began is still waiting in the pipe: it ends the
    // program now, as it would have during the wait.
    if (firstStop != 0)
        ::_exit(128 + firstStop);
}

StopRequests::OutsideWait::~OutsideWait()
{
    waitingOutside = 0;
}

void StopRequests::readPipe()
{
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1)
        emit requested(byte, ++count_);
}
