#pragma once

#include <functional>
#include <string>
#include <thread>

// SIGTERM, SIGINT and SIGHUP as requests to stop. block() must run first in main, before
// any thread starts: every thread then inherits them blocked, and a StopSignals waits for
// them on a thread of its own, where the handler may do anything (not only what a signal
// handler may). Child processes get them unblocked again (see the engine's converter).
class StopSignals {
public:
    static void block();

    // Calls onStop with the signal's name ("SIGTERM") when one arrives; onStop must end
    // the process.
    explicit StopSignals(std::function<void(const std::string&)> onStop);
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

private:
    std::thread thread_;
};
