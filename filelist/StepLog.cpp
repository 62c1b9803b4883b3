#include "filelist/StepLog.h"

#include "common/ErrorReport.h"

void StepLog::record(int line) noexcept
{
    try {
        failures_.append({line, describeFailure(std::current_exception())});
    } catch (...) {
        // Out of memory while recording: the failure goes unreported, the work goes on.
    }
}
