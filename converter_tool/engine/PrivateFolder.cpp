/*
 * Keeps a process-wide list of the engine's temporary files and folders under one mutex, so
 * removeAllTemporaries can delete them all when the process must end at once. After that, creating
 * or renaming a file fails with ECANCELED. PrivateFolder makes a unique folder that stays listed
 * until its destructor deletes it.
 */
#include "PrivateFolder.h"

#include "VellumEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace vellumengine {

namespace {

// Every private path of the engine, and whether the process has begun to end at once:
// from then on no temporary is made or renamed into place, so that nothing can appear
// after the clean-up has passed.
std::mutex temporariesMutex;
std::vector<std::string> temporaries;
bool endingAtOnce = false;

std::string temporaryRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is an absolute path to an existing folder.
    if (tmp && tmp[0] == '/' && std::filesystem::is_directory(tmp))
        return tmp;
    return "/tmp";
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
    std::erase(temporaries, path);
}

int createTemporaryFile(const std::string& path)
{
    // The check, the creation and the listing happen under one lock, so no file can be created
    // after the clean-up has passed over the list.
    std::lock_guard lock(temporariesMutex);
    if (endingAtOnce) {
        errno = ECANCELED;
        return -1;
    }
    // O_EXCL fails when the path already exists, so no earlier file is taken over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        temporaries.push_back(path);
    return fd;
}

bool renameTemporaryFile(const std::string& temporary, const std::string& fileName)
{
    std::lock_guard lock(temporariesMutex);
    if (endingAtOnce) {
        errno = ECANCELED;
        return false;
    }
    if (::rename(temporary.c_str(), fileName.c_str()) != 0)
        return false;
    // Once renamed, the file is in place and no longer a temporary to delete.
    std::erase(temporaries, temporary);
    return true;
}

void removeAllTemporaries()
{
    std::lock_guard lock(temporariesMutex);
    endingAtOnce = true;
    for (const std::string& path : temporaries) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    temporaries.clear();
}

PrivateFolder::PrivateFolder(const std::string& prefix)
{
    std::string pattern = temporaryRoot() + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw Error(Error::Kind::Engine,
                    "cannot make a private temporary folder in " + temporaryRoot() + ": " +
                        std::strerror(errno));
    path_ = pattern;
    rememberTemporary(path_);
}

PrivateFolder::~PrivateFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    forgetTemporary(path_);
}

} // namespace vellumengine
