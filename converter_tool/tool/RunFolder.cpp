#include "RunFolder.h"

#include "contract/ProcessContract.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr unsigned long long kLeastRoom = 16ull << 20;
constexpr int kMostRemovalRounds = 100;

} // namespace

RunFolder::RunFolder()
    : parent_(ProcessContract::temporaryFolder())
{
    std::string pattern = parent_ + "/vellumcast-run-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT)
            throw Failure{fullMessage()};
        throw Failure{"cannot make a private temporary folder in " + parent_ + ": " + std::strerror(error)};
    }
    path_ = pattern;
    ::setenv(ProcessContract::TemporaryFolderVariable, path_.c_str(), 1);
}

bool RunFolder::isFull(unsigned long long documentBytes) const
{
    struct statvfs st {};
    if (::statvfs(path_.c_str(), &st) != 0)
        return false;
    const unsigned long long room = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
    const unsigned long long needed = std::max(kLeastRoom, 4 * documentBytes);
    return room < needed || (st.f_files > 0 && st.f_favail == 0);
}

std::string RunFolder::fullMessage() const
{
    return "the temporary folder " + parent_ + " is full";
}

void RunFolder::remove() const
{
    std::error_code ec;
    for (int round = 0; round < kMostRemovalRounds; ++round) {
        std::filesystem::remove_all(path_, ec);
        struct stat left {};
        if (::lstat(path_.c_str(), &left) != 0 && errno == ENOENT)
            return;
    }
}
