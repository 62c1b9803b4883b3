#pragma once

#include "RunFolder.h"
#include "RunSupervisor.h"

#include <mutex>
#include <string>

// How a tool run ends: the one place that reports the outcome, lets the engine store or
// abandon its work, removes the run's private folder and ends the process. Whichever
// comes first wins, the run's own end or an end at once (the watchdog, a stop signal);
// there is one diagnostic line at most. What it decides, and what the run is doing, it
// also leaves in the state shared with the supervising process.
class RunEnd {
public:
    RunEnd(std::string document, const RunFolder& folder, RunState& state);
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    // What the run is doing, for the message of an end at once: "laying out the
    // document", "writing page 3 of 12"; who does it ("LibreOffice", "the converter"), and
    // the status the run ends with when the worker is lost on the way.
    void setActivity(const std::string& activity, const char* worker = "LibreOffice", int statusIfLost = 1);

    // The run's own end: reports cause (if not empty), lets LibreOffice close and store
    // its profile, removes the run's folder and exits with status.
    [[noreturn]] void finish(int status, const std::string& cause);

    // Ends the process at once, from any thread: stops the engine's writing, kills
    // LibreOffice's converter, removes every private file and folder and every page not yet
    // in place, reports "<cause> while <activity>" and exits with status. When the pages had
    // been put in place already, the run's work is done: no line, status 0. (When the run had
    // already reported its own end, that status stands.) The shared profile is left without
    // its clean mark, so the next run makes it anew.
    [[noreturn]] void now(const std::string& cause, int status);

private:
    void decide(int status);

    const std::string document_;
    const RunFolder& folder_;
    RunState& state_;
    std::mutex mutex_;
    std::string activity_ = "starting";
    bool decided_ = false;
    int status_ = 0;
};
