#include "filelist/StepLog.h"

#include "common/ErrorGuard.h"

// Apart from the rest of StepLog: showing the reports needs the window's dialogs, which the
// scan itself (also run by the batch command) never does.
void StepLog::report(Dialogs& dialogs, QWidget* owner) const
{
    if (location_.isEmpty())
        return;
    ErrorGuard guard(dialogs, owner, location_);
    for (const Failure& failure : failures_)
        guard.report(failure.line, failure.description);
}
