#pragma once

#include "RunFolder.h"

#include <mutex>
#include <string>

// How a tool run ends: the one place that reports the outcome, lets the engine store or
// abandon its work, removes the run's private folder and ends the process. Whichever
// comes first wins, the run's own end or an end at once (the watchdog, a stop signal);
// there is one diagnostic line at most.
class RunEnd {
public:
    RunEnd(std::string document, const RunFolder& folder);
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    // What the run is doing, for the message of an end at once: "laying out the
    // document", "writing page 3 of 12".
    void setActivity(const std::string& activity);

    // The run's own end: reports cause (if not empty), lets LibreOffice close and store
    // its profile, removes the run's folder and exits with status.
    [[noreturn]] void finish(int status, const std::string& cause);

    // Ends the process at once, from any thread: reports "<cause> while <activity>"
    // (unless the run had already reported its own end, whose status then stands), stops
    // the engine's writing, kills LibreOffice's converter, removes every private file and
    // folder and exits with status. The shared profile is left without its clean mark,
    // so the next run makes it anew.
    [[noreturn]] void now(const std::string& cause, int status);

private:
    const std::string document_;
    const RunFolder& folder_;
    std::mutex mutex_;
    std::string activity_ = "starting";
    bool decided_ = false;
    int status_ = 0;
};
