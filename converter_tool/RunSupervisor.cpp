#include "RunSupervisor.h"

#include "RunFolder.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A worker asked to stop ends within moments (it only reports and removes its files);
// one that does not is killed after this long.
constexpr int kGraceSeconds = 10;
constexpr int kEndedEarly = 3;

[[noreturn]] void endAsTheWorkerEnded(int status, const RunFolder& folder)
{
    folder.remove();
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        sigprocmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : kEndedEarly);
}

} // namespace

void RunSupervisor::split(const RunFolder& folder)
{
    // SIGCHLD is held from before the fork, so the worker's end is never missed; the stop
    // signals are already held (StopSignals::block()).
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &watched, &before);
    for (const int s : kStopSignals)
        sigaddset(&watched, s);

    const pid_t supervisor = ::getpid();
    const pid_t worker = ::fork();
    if (worker <= 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (worker == 0) {
            // The worker never outlives the supervisor, whatever ends it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != supervisor)
                ::_exit(kEndedEarly);
        }
        return;
    }

    std::time_t stopAsked = 0;
    for (;;) {
        int status = 0;
        pid_t ended = ::waitpid(worker, &status, WNOHANG);
        if (ended == worker)
            endAsTheWorkerEnded(status, folder);
        if (ended < 0 && errno != EINTR)
            endAsTheWorkerEnded(0, folder); // cannot happen: the worker is our own child
        const timespec tick{1, 0};
        const int signal = ::sigtimedwait(&watched, nullptr, &tick);
        if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) {
            ::kill(worker, signal); // the worker reports what it was doing and ends
            if (!stopAsked)
                stopAsked = std::time(nullptr);
        }
        if (stopAsked && std::time(nullptr) - stopAsked > kGraceSeconds)
            ::kill(worker, SIGKILL);
    }
}
