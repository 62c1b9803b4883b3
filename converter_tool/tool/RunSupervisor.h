#pragma once

#include <atomic>
#include <cstddef>

class RunFolder;

// What the worker leaves for the supervisor in memory they share, mapped before the fork:
// whether the worker has decided how the run ends (and with which status; its own line is
// then written), and otherwise what it was doing and where pages were being staged, so that
// a worker that ends without deciding (LibreOffice called abort() or exit(), a crash, the
// kernel killed it) still gets one line and leaves nothing behind.
struct RunState {
    std::atomic<bool> decided{false};
    std::atomic<int> status{0};
    // Read by the supervisor only once the worker is gone.
    char worker[32] = "LibreOffice";  // who was at work: "LibreOffice", "the converter"
    char activity[256] = "starting";  // "laying out the document"
    int statusIfLost = 1;             // the status a lost worker ends the run with
    char staging[4160] = "";          // the folder of pages being written (DocumentPages)
};

// Keeps a run's private folder from outliving the run. LibreOffice's threads may still
// create files (even the folder itself) in the moments after a run decided to end at
// once, and only the end of the process stops them. So the tool splits in two: a worker
// does the run, and the process that was started (the one the caller waits for and
// signals) supervises it: it hands stop signals on to the worker, removes the folder once
// the worker and all its threads are gone, and then ends as the worker decided (the same
// status). A worker that ended without deciding gets its line from the supervisor
// ("LibreOffice ended unexpectedly (SIGABRT) while laying out the document"), and the pages
// it was writing are removed.
namespace RunSupervisor {

// Forks the worker. Returns in the worker, with the state it shares with the supervisor;
// in the supervisor it never returns. When no worker can be made, returns in the one
// process, which then runs alone (and removes the folder itself as before).
RunState& split(const RunFolder& folder, const char* document);

} // namespace RunSupervisor
