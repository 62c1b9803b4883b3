/*
 * Makes private temporary folders with mkdtemp and keeps a mutex-guarded list of the temporary
 * paths still alive, so that removeAllTemporaries can delete them all at once; each PrivateFolder
 * adds its path when made and, when destroyed, deletes the folder and drops the path.
 */
#include "PrivateFolder.h"

#include "engine/VellumEngine.h"
#include "contract/ProcessContract.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace vellumengine {

namespace {

// Every private path of the engine.
std::mutex temporariesMutex;
std::vector<std::string> temporaries;

std::string temporaryRoot()
{
    return ProcessContract::temporaryFolder();
}

} // namespace

void rememberTemporary(const std::string& path)
{
    std::lock_guard lock(temporariesMutex);
    temporaries.push_back(path);
}

void forgetTemporary(const std::string& path)
{
    std::lock_guard lock(temporariesMutex);
    // std::erase drops every equal entry, so a path remembered twice is forgotten in one call.
    std::erase(temporaries, path);
}

void removeAllTemporaries()
{
    std::lock_guard lock(temporariesMutex);
    for (const std::string& path : temporaries) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    temporaries.clear();
}

PrivateFolder::PrivateFolder(const std::string& prefix)
{
    // mkdtemp replaces the trailing six X's in place and creates the folder with mode 0700, so the
    // pattern's buffer becomes the path.
    std::string pattern = temporaryRoot() + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw Error(Error::Kind::Engine,
                    "cannot make a private temporary folder in " + temporaryRoot() + ": " +
                        std::strerror(errno));
    path_ = pattern;
    // Remembered only after mkdtemp succeeds, so a throw leaves nothing in the list.
    rememberTemporary(path_);
}

PrivateFolder::~PrivateFolder()
{
    std::error_code ignored;
    // Errors are ignored: removeAllTemporaries may already have deleted the folder.
    std::filesystem::remove_all(path_, ignored);
    forgetTemporary(path_);
}

} // namespace vellumengine
