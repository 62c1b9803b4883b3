/*
 * Converts a document to PDF by running LibreOffice's soffice.bin headless as a child process in
 * its own process group, with its standard streams on /dev/null. The child is started again while
 * it exits with the restart code, up to three starts in all. The PDF it wrote next to pdfPath is
 * then renamed to pdfPath. The child's pid is kept in an atomic so that killConverter can kill its
 * whole group while it runs.
 */
#include "OfficeConverter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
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

// Zero when no child runs; it is set only around the wait.
std::atomic<pid_t> runningConverter{0};

int runConverter(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    // Puts the child in its own group, so signalling -pid reaches every process LibreOffice
    // starts.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed)
        return -1;

    runningConverter = pid;
    int status = 0;
    // Waits through signal interruptions. Any other wait failure leaves status at 0, which reads
    // as exit code 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    runningConverter = 0;
    ::kill(-pid, SIGKILL); // anything it left behind in its group
    // A child killed by a signal gives -1, which never equals the restart code and so ends the
    // retries.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool convertWithLibreOffice(const std::string& documentPath, const std::string& pdfPath,
                            const std::string& profileUrl)
{
    namespace fs = std::filesystem;
    const fs::path document(documentPath);
    const std::string output = fs::path(pdfPath).parent_path().string();
    const std::vector<std::string> arguments = {
        VELLUMCAST_LIBREOFFICE_PROGRAM_DIR "/soffice.bin",
        "-env:UserInstallation=" + profileUrl,
        "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
        "--convert-to", "pdf", "--outdir", output, documentPath,
    };
    for (int start = 0; start < kMostStarts; ++start)
        if (runConverter(arguments) != kRestartRequested)
            break;

    // LibreOffice names its output after the document's stem in the output folder. For example,
    // /in/report.docx with pdfPath /out/x.pdf yields /out/report.pdf, which is then renamed to
    // /out/x.pdf.
    const fs::path produced = fs::path(output) / document.stem().concat(".pdf");
    std::error_code ec;
    if (!fs::exists(produced, ec))
        return false;
    fs::rename(produced, pdfPath, ec);
    return !ec;
}

void killConverter()
{
    const pid_t pid = runningConverter;
    if (pid > 0)
        ::kill(-pid, SIGKILL);
}

} // namespace vellumengine
