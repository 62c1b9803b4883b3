#include "RunEnd.h"

#include "EngineLibrary.h"
#include "ToolOutput.h"
#include "engine/pages/DocumentPages.h"

#include <cstring>
#include <unistd.h>

namespace {

template <std::size_t N>
void copyInto(char (&to)[N], const std::string& from)
{
    const std::size_t size = std::min(from.size(), N - 1);
    std::memcpy(to, from.data(), size);
    to[size] = '\0';
}

} // namespace

RunEnd::RunEnd(std::string document, const RunFolder& folder, RunState& state)
    : document_(std::move(document))
    , folder_(folder)
    , state_(state)
{
    // The pages an engine service makes are staged by this program itself; the engine, once
    // loaded, notes its own (EngineLibrary).
    vellumengine::DocumentPages::noteStagingIn(state_.staging, sizeof state_.staging);
}

void RunEnd::setActivity(const std::string& activity, const char* worker, int statusIfLost)
{
    std::lock_guard lock(mutex_);
    activity_ = activity;
    copyInto(state_.activity, activity);
    copyInto(state_.worker, worker);
    state_.statusIfLost = statusIfLost;
}

void RunEnd::decide(int status)
{
    decided_ = true;
    status_ = status;
    state_.status = status;
    state_.decided = true;
}

void RunEnd::finish(int status, const std::string& cause)
{
    std::unique_lock lock(mutex_);
    if (decided_) {
        // An end at once is under way and exits the process.
        for (;;)
            ::pause();
    }
    decide(status);
    activity_ = "closing LibreOffice";
    if (!cause.empty())
        ToolOutput::diagnostic(document_, cause);
    lock.unlock();

    if (const vellumengine::ToolCalls* engine = EngineLibrary::loaded())
        engine->shutdown();

    lock.lock(); // an end at once that began meanwhile finishes the job
    folder_.remove();
    // LibreOffice's libraries do not take well to being torn down by exit handlers.
    ::_exit(status_);
}

void RunEnd::now(const std::string& cause, int status)
{
    std::lock_guard lock(mutex_); // held until the process ends: one end at once
    // A document whose pages are being put in place finishes that first.
    const vellumengine::ToolCalls* engine = EngineLibrary::loaded();
    const bool placedHere = vellumengine::DocumentPages::endAtOnce();
    const bool placed = (engine && engine->abandon()) || placedHere;
    if (!decided_) {
        decide(placed ? 0 : status);
        if (!placed)
            ToolOutput::diagnostic(document_, cause + " while " + activity_);
    }
    folder_.remove();
    ::_exit(status_);
}
