#include "OfficeConverter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <sys/wait.h>
#include <vector>

#ifndef VELLUMCAST_LIBREOFFICE_PROGRAM_DIR
#define VELLUMCAST_LIBREOFFICE_PROGRAM_DIR "/usr/lib/libreoffice/program"
#endif

extern char** environ;

namespace vellumengine {

namespace {

// LibreOffice asks to be started again after it first set up a profile.
constexpr int kRestartRequested = 81;
constexpr int kMostStarts = 3;

std::atomic<pid_t> runningConverter{0};

// Starts the converter in a process group of its own, with no input, its output
// discarded, the signals this process may hold back released, and told by the kernel
// to die with this process (however this process ends). Returns its wait status, or -1
// when it could not be started.
int runConverter(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    sigset_t none;
    sigemptyset(&none);

    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the parent is already gone
        ::setpgid(0, 0);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::setpgid(pid, pid); // also from here, so that the group exists before it is killed
    runningConverter = pid;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    runningConverter = 0;
    ::kill(-pid, SIGKILL); // anything it left behind in its group
    return status;
}

} // namespace

Converted convertWithLibreOffice(const std::string& documentPath, const std::string& pdfPath,
                                 const std::string& profileUrl)
{
    namespace fs = std::filesystem;
    const fs::path document(documentPath);
    const std::string output = fs::path(pdfPath).parent_path().string();
    const std::vector<std::string> arguments = {
        VELLUMCAST_LIBREOFFICE_PROGRAM_DIR "/soffice.bin",
        "-env:UserInstallation=" + profileUrl,
        "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
        "--convert-to", std::string("pdf:writer_pdf_Export:") + kPdfExportOptions, "--outdir", output, documentPath,
    };
    int status = -1;
    for (int start = 0; start < kMostStarts; ++start) {
        status = runConverter(arguments);
        if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != kRestartRequested)
            break;
    }

    const fs::path produced = fs::path(output) / document.stem().concat(".pdf");
    std::error_code ec;
    if (fs::exists(produced, ec)) {
        fs::rename(produced, pdfPath, ec);
        if (!ec)
            return Converted::Printed;
    }
    return status >= 0 && WIFSIGNALED(status) ? Converted::Crashed : Converted::NothingPrinted;
}

void killConverter()
{
    const pid_t pid = runningConverter;
    if (pid > 0)
        ::kill(-pid, SIGKILL);
}

} // namespace vellumengine
