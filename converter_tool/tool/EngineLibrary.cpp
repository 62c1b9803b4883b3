/*
 * Finds the engine library beside this program's own executable, opens it with dlopen, gets its
 * table of calls from an exported entry point, and hands it the tool's page mode and staging note.
 * The table is then kept in an atomic pointer: later load() calls return it, and loaded() reads it
 * from any thread.
 */
#include "EngineLibrary.h"

#include "engine/pages/DocumentPages.h"

#include <atomic>
#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace EngineLibrary {

namespace {

constexpr char kFileName[] = "libvellumengine.so";

// Stays null until a load succeeds, so a load that throws can be tried again.
std::atomic<const vellumengine::ToolCalls*> calls{nullptr};

// The folder of this program's own file, as the kernel knows it.
std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return {};
    const std::string program(path, static_cast<std::size_t>(n));
    const std::size_t slash = program.rfind('/');
    // "/usr/bin/tool" gives "/usr/bin"; for "/tool" the slash at 0 keeps "/" instead of an empty
    // folder.
    return slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

const vellumengine::ToolCalls& load(char* stagingNote, std::size_t size)
{
    if (const vellumengine::ToolCalls* done = calls.load())
        return *done;
    const std::string folder = ownFolder();
    if (folder.empty())
        throw Failure{"cannot find the folder of the converter"};
    const std::string path = folder + "/" + kFileName;
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        throw Failure{std::string("cannot load the engine: ") + (why ? why : path)};
    }
    using Entry = const vellumengine::ToolCalls* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(library, vellumengine::kToolCalls));
    const vellumengine::ToolCalls* found = entry ? entry() : nullptr;
    if (!found)
        throw Failure{"cannot load the engine: " + path + " is not the engine of this converter"};
    if (const std::optional<mode_t> mode = vellumengine::DocumentPages::pageMode())
        found->setPageMode(*mode);
    found->notePageStaging(stagingNote, size);
    // Stored only after the engine has its page mode and staging note, so loaded() never hands out
    // an engine not yet set up.
    calls = found;
    return *found;
}

const vellumengine::ToolCalls* loaded()
{
    return calls.load();
}

} // namespace EngineLibrary
