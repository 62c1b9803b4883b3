#include "RunSupervisor.h"

#include "RunFolder.h"
#include "ToolOutput.h"
#include "contract/ProcessContract.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A worker asked to stop ends within moments (it only reports and removes its files);
// one that does not is killed after this long.
constexpr int kGraceSeconds = 10;
constexpr int kEndedEarly = ProcessContract::ToolEndedEarly;

RunState* sharedState()
{
    void* memory = ::mmap(nullptr, sizeof(RunState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        static RunState alone; // no worker will be made either, most likely
        return &alone;
    }
    return new (memory) RunState;
}

// The staged pages a lost worker was writing (plain names of digits in a folder of ours),
// and then the folder. Anything else there stays.
void removeStaging(const char* path)
{
    if (!*path)
        return;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0)
        return;
    DIR* entries = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() ? ::fdopendir(fd) : nullptr;
    if (!entries) {
        ::close(fd);
        return;
    }
    std::vector<std::string> pages;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            pages.push_back(name);
    }
    for (const std::string& name : pages)
        ::unlinkat(::dirfd(entries), name.c_str(), 0);
    ::closedir(entries);
    ::rmdir(path);
}

std::string howItEnded(int status)
{
    if (WIFSIGNALED(status)) {
        const char* abbreviation = ::sigabbrev_np(WTERMSIG(status));
        return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(WEXITSTATUS(status));
}

[[noreturn]] void endAsTheWorkerEnded(int status, const RunFolder& folder, RunState& state, const char* document,
                                      bool stopAsked)
{
    if (!state.decided) {
        // The worker ended without a word: it may have been writing pages, and it said what
        // it was doing.
        removeStaging(state.staging);
        const std::string cause = stopAsked && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
            ? "stopped, and did not end in time, while " + std::string(state.activity)
            : std::string(state.worker) + " ended unexpectedly (" + howItEnded(status) + ") while " + state.activity;
        ToolOutput::diagnostic(document, cause);
        state.status = stopAsked ? kEndedEarly : state.statusIfLost;
    }
    folder.remove();
    ::_exit(state.status);
}

} // namespace

RunState& RunSupervisor::split(const RunFolder& folder, const char* document)
{
    RunState& state = *sharedState();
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
        return state;
    }

    std::time_t stopAsked = 0;
    for (;;) {
        int status = 0;
        pid_t ended = ::waitpid(worker, &status, WNOHANG);
        if (ended == worker)
            endAsTheWorkerEnded(status, folder, state, document, stopAsked != 0);
        if (ended < 0 && errno != EINTR) // cannot happen: the worker is our own child
            endAsTheWorkerEnded(W_EXITCODE(kEndedEarly, 0), folder, state, document, stopAsked != 0);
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
