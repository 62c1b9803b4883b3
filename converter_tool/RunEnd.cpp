#include "RunEnd.h"

#include "ToolOutput.h"
#include "engine/VellumEngine.h"

#include <unistd.h>

RunEnd::RunEnd(std::string document, const RunFolder& folder)
    : document_(std::move(document))
    , folder_(folder)
{
}

void RunEnd::setActivity(const std::string& activity)
{
    std::lock_guard lock(mutex_);
    activity_ = activity;
}

void RunEnd::finish(int status, const std::string& cause)
{
    std::unique_lock lock(mutex_);
    if (decided_) {
        // An end at once is under way and exits the process.
        for (;;)
            ::pause();
    }
    decided_ = true;
    status_ = status;
    activity_ = "closing LibreOffice";
    if (!cause.empty())
        ToolOutput::diagnostic(document_, cause);
    lock.unlock();

    vellumengine::shutdown();

    lock.lock(); // an end at once that began meanwhile finishes the job
    folder_.remove();
    // LibreOffice's libraries do not take well to being torn down by exit handlers.
    ::_exit(status_);
}

void RunEnd::now(const std::string& cause, int status)
{
    std::lock_guard lock(mutex_); // held until the process ends: one end at once
    if (!decided_) {
        decided_ = true;
        status_ = status;
        ToolOutput::diagnostic(document_, cause + " while " + activity_);
    }
    vellumengine::abandon();
    folder_.remove();
    ::_exit(status_);
}
