// Vellumcast.exe <doc_file> <gif_file>: writes one GIF per page of a word-processing
// document. A one-page document gives exactly <gif_file>; a longer one gives
// <stem>_1.gif, <stem>_2.gif, ... (see PageNames). The rendering is the engine's; this
// program only sequences it, and reports a failure as one line on its error stream.
//
// With an engine service named in its environment, the service prints the document and
// makes its pages, and this process only puts them in place: it then never loads the engine
// (libvellumengine.so, loaded from this program's own folder when it converts alone).
//
// A document's pages change all at once or not at all: they are written under staging
// names and take their names only once every page is written (see DocumentPages).
//
// Exit status: 0 done (also after the usage line, and when a stop came once the pages were
// in place), 1 the document could not be loaded, 2 a page could not be written or put in
// place (nothing changed in the output folder; also an empty <gif_file>), 3 the run was
// ended before it finished: the time limit was hit, or SIGTERM, SIGINT or SIGHUP arrived
// (nothing changed in the output folder). However a run ends, nothing of it stays in the
// temporary folder, and every file and folder it makes there is closed to others.

#include "RunEnd.h"
#include "RunFolder.h"
#include "RunSupervisor.h"
#include "StopSignals.h"
#include "ToolOutput.h"
#include "EngineLibrary.h"
#include "Watchdog.h"
#include "contract/ProcessContract.h"
#include "pagenames/PageNames.h"
#include "engine/pages/DocumentPages.h"
#include "engine/pages/SourceDocument.h"
#include "service/ServiceClient.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDone = ProcessContract::ToolDone;
constexpr int kCannotLoad = ProcessContract::ToolCannotLoad;
constexpr int kCannotWrite = ProcessContract::ToolCannotWrite;
constexpr int kEndedEarly = ProcessContract::ToolEndedEarly;

struct Outcome {
    int status = kDone;
    std::string cause;
    std::vector<ProcessContract::FontSubstitution> fonts; // once done
};

unsigned long long sizeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
}

// The pages' file names once the document's page count is known, and from then on the run
// is writing them.
std::vector<std::string> pageNames(const std::string& gif, int pages, RunEnd& end)
{
    std::vector<std::string> names;
    if (pages > 1) {
        // Every core makes pages; they take their names together at the end.
        end.setActivity("writing its " + std::to_string(pages) + " pages", "the converter", kCannotWrite);
        names = PageNames::namesFor<char>(gif, pages);
    } else {
        end.setActivity("writing page 1 of " + std::to_string(pages), "the converter", kCannotWrite);
        names.push_back(gif);
    }
    return names;
}

// A failure to load (not to write) whose likely cause is a full temporary folder says so.
Outcome loadFailure(const std::string& cause, const std::string& document, const RunFolder& folder)
{
    return {kCannotLoad, folder.isFull(sizeOf(document)) ? folder.fullMessage() : cause, {}};
}

// Through the engine service; nullopt when this process must convert the document itself.
std::optional<Outcome> convertThroughService(ServiceClient& service, const std::string& document,
                                             const std::string& gif, RunEnd& end, const RunFolder& folder)
{
    try {
        const vellumengine::SourceDocument source(document);
        switch (service.convert(source, [&](int pages) { return pageNames(gif, pages, end); }, 0,
                                ProcessContract::fontsRequired())) {
        case ServiceClient::Served::Done:
            return Outcome{kDone, {}, service.fonts()};
        case ServiceClient::Served::Alone:
            return std::nullopt;
        case ServiceClient::Served::Ended:
            for (;;)
                ::pause(); // the run is ending on another thread
        }
        return std::nullopt;
    } catch (const vellumengine::SourceDocument::Failure& failure) {
        return loadFailure(failure.what(), document, folder);
    } catch (const ServiceClient::Failure& failure) {
        if (failure.kind == ServiceClient::Failure::Kind::Write)
            return Outcome{kCannotWrite, failure.cause, {}};
        return loadFailure(failure.cause, document, folder);
    }
}

// In this process, with the engine loaded now.
Outcome convertAlone(const std::string& document, const std::string& gif, RunEnd& end, const RunFolder& folder,
                     RunState& state)
{
    end.setActivity("laying out the document");
    try {
        const vellumengine::ToolCalls& engine = EngineLibrary::load(state.staging, sizeof state.staging);
        using Result = vellumengine::AloneConversion::Result;
        const vellumengine::AloneConversion done = engine.convert(
            document, [&](int pages) { return pageNames(gif, pages, end); }, ProcessContract::fontsRequired());
        if (done.result == Result::Done)
            return {kDone, {}, done.fonts};
        if (done.result == Result::Write)
            return {kCannotWrite, done.cause, {}};
        // Whatever LibreOffice or the copy said, a full temporary folder is the cause.
        return loadFailure(done.cause, document, folder);
    } catch (const EngineLibrary::Failure& failure) {
        return {kCannotLoad, failure.cause, {}};
    } catch (const std::exception& e) {
        return loadFailure(e.what(), document, folder);
    }
}

Outcome convert(ServiceClient* service, const std::string& document, const std::string& gif, RunEnd& end,
                const RunFolder& folder, RunState& state)
{
    end.setActivity("laying out the document");
#ifdef VELLUMCAST_TOOL_TEST_HOOKS
    // Test builds only: VELLUMCAST_TOOL_TEST_EXIT=<status> ends the worker here without a
    // word, as LibreOffice does when it calls exit() while laying out a document.
    if (const char* status = std::getenv("VELLUMCAST_TOOL_TEST_EXIT"))
        ::_exit(std::atoi(status));
#endif
    if (service)
        if (const std::optional<Outcome> outcome = convertThroughService(*service, document, gif, end, folder))
            return *outcome;
    return convertAlone(document, gif, end, folder, state);
}

#ifdef VELLUMCAST_TOOL_TEST_HOOKS
// Test builds only: VELLUMCAST_TOOL_TEST_MAPS=<file> has the worker write what it has mapped
// (its /proc/self/maps) into <file> once the run is done, before it ends.
void noteMaps()
{
    const char* file = std::getenv("VELLUMCAST_TOOL_TEST_MAPS");
    if (!file)
        return;
    std::ifstream maps("/proc/self/maps", std::ios::binary);
    std::ofstream(file, std::ios::binary) << maps.rdbuf();
}
#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        ToolOutput::printUsage();
        return kDone;
    }
    const std::string document = argv[1];
    const std::string gif = argv[2];
    if (gif.empty()) {
        ToolOutput::diagnostic(document, "no GIF file named (the second argument is empty)");
        return kCannotWrite;
    }

    StopSignals::block(); // before any thread starts
    ToolOutput::silence();
    vellumengine::DocumentPages::makeOtherFilesPrivate();
    std::unique_ptr<RunFolder> folder;
    try {
        folder = std::make_unique<RunFolder>();
    } catch (const RunFolder::Failure& failure) {
        ToolOutput::diagnostic(document, failure.cause);
        return kCannotLoad;
    }
    // From here on, the worker: no thread has started yet.
    RunState& state = RunSupervisor::split(*folder, document.c_str());
    RunEnd end(document, *folder, state);
    StopSignals stopSignals([&end](const std::string& signal) { end.now("stopped by " + signal, kEndedEarly); });
    // Connected before the watchdog starts, and kept until the process ends.
    const std::unique_ptr<ServiceClient> service = ServiceClient::fromEnvironment();
    const int limit = ProcessContract::toolTimeLimit();
    Watchdog watchdog(limit, [&end, &service, limit] {
        if (service)
            service->endService(); // a document that hangs the engine service takes it along
        end.now(ProcessContract::timeLimitCause(limit), kEndedEarly);
    });

    const Outcome outcome = convert(service.get(), document, gif, end, *folder, state);
#ifdef VELLUMCAST_TOOL_TEST_HOOKS
    noteMaps();
#endif
    if (outcome.status == kDone && !outcome.fonts.empty())
        ToolOutput::line(ProcessContract::fontsLine(outcome.fonts));
    end.finish(outcome.status, outcome.cause);
}
