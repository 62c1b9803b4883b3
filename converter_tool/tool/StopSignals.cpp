#include "StopSignals.h"

#include <csignal>
#include <pthread.h>

namespace {

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

std::string nameOf(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    }
    return "signal " + std::to_string(signal);
}

} // namespace

void StopSignals::block()
{
    const sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::StopSignals(std::function<void(const std::string&)> onStop)
{
    thread_ = std::thread([onStop = std::move(onStop)] {
        const sigset_t set = stopSignals();
        int signal = 0;
        while (::sigwait(&set, &signal) != 0) {
        }
        onStop(nameOf(signal));
    });
}

StopSignals::~StopSignals()
{
    // The process ends through onStop or _exit, never by returning here with the thread
    // still waiting; detach so that a destruction in another order does not abort.
    if (thread_.joinable())
        thread_.detach();
}
