#include "StartFailure.h"

#include <dirent.h>
#include <fstream>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace vellumengine {

namespace {

// LibreOffice 7.4 maps some 270 MiB more as it starts (measured: 77 MiB before, 344 MiB
// after); with less than this left it failed or crashed on the way (seen from 145 to
// 240 MiB left).
constexpr unsigned long long kLeastMemoryToStart = 256ull << 20;
// It holds files open as it starts (libraries, fonts, its profile, pipes): with 18 left it
// started, with 14 it could not write its profile, with 10 it ended the process.
constexpr unsigned long long kFewestFilesToStart = 16;

std::string mebibytes(rlim_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

// The soft limit on resource, or RLIM_INFINITY when it has none.
rlim_t limitOf(int resource)
{
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0)
        return RLIM_INFINITY;
    return limit.rlim_cur;
}

// A size from this process's status ("VmSize", "VmData"), in bytes, or 0.
unsigned long long statusBytes(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == name + ":") {
            unsigned long long kib = 0;
            status >> kib;
            return kib << 10;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

// What is left under resource's limit with `used` taken; the largest number without a limit.
unsigned long long leftOf(int resource, unsigned long long used)
{
    const rlim_t limit = limitOf(resource);
    if (limit == RLIM_INFINITY)
        return std::numeric_limits<unsigned long long>::max();
    return used < limit ? limit - used : 0;
}

unsigned long long openFiles()
{
    unsigned long long count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds))
            count += entry->d_name[0] != '.';
        ::closedir(fds);
        --count; // the folder's own descriptor
    }
    return count;
}

bool tooLittleAddressSpace()
{
    return leftOf(RLIMIT_AS, statusBytes("VmSize")) < kLeastMemoryToStart;
}

bool tooLittleData()
{
    return leftOf(RLIMIT_DATA, statusBytes("VmData")) < kLeastMemoryToStart;
}

bool tooFewFiles()
{
    return leftOf(RLIMIT_NOFILE, openFiles()) < kFewestFilesToStart;
}

std::string addressSpaceLimit()
{
    return "the address space is limited to " + mebibytes(limitOf(RLIMIT_AS)) + " (ulimit -v)";
}

std::string dataLimit()
{
    return "the data segment is limited to " + mebibytes(limitOf(RLIMIT_DATA)) + " (ulimit -d)";
}

} // namespace

std::string limitsInTheWay()
{
    if (tooLittleAddressSpace())
        return addressSpaceLimit();
    if (tooLittleData())
        return dataLimit();
    if (tooFewFiles())
        return "only " + std::to_string(limitOf(RLIMIT_NOFILE)) + " files may be open at once (ulimit -n)";
    if (limitOf(RLIMIT_AS) != RLIM_INFINITY)
        return addressSpaceLimit();
    if (limitOf(RLIMIT_DATA) != RLIM_INFINITY)
        return dataLimit();
    return {};
}

bool tooLittleToStart()
{
    return tooLittleAddressSpace() || tooLittleData() || tooFewFiles();
}

std::string whyLibreOfficeCannotStart(const std::string& programDir)
{
    if (::access((programDir + "/soffice.bin").c_str(), X_OK) != 0)
        return "cannot start LibreOffice from " + programDir + " (is libreoffice-writer-nogui installed?)";
    if (const std::string limits = limitsInTheWay(); !limits.empty())
        return "LibreOffice could not start: " + limits;
    return "cannot start LibreOffice from " + programDir;
}

} // namespace vellumengine
