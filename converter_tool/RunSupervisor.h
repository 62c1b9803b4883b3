#pragma once

class RunFolder;

// Keeps a run's private folder from outliving the run. LibreOffice's threads may still
// create files (even the folder itself) in the moments after a run decided to end at
// once, and only the end of the process stops them. So the tool splits in two: a worker
// does the run, and the process that was started (the one the caller waits for and
// signals) supervises it: it hands stop signals on to the worker, removes the folder once
// the worker and all its threads are gone, and then ends as the worker ended (the same
// status, or the same signal).
namespace RunSupervisor {

// Forks the worker. Returns in the worker; in the supervisor it never returns. When no
// worker can be made, returns in the one process, which then runs alone (and removes the
// folder itself as before).
void split(const RunFolder& folder);

} // namespace RunSupervisor
