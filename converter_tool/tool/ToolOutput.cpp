#include "ToolOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ToolOutput {

namespace {

int diagnosticFd = STDERR_FILENO;

} // namespace

void printUsage()
{
    std::fputs("Usage: Vellumcast.exe <doc_file> <gif_file>\n", stdout);
    std::fflush(stdout);
}

void silence()
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int copy = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (copy < 0 || null < 0)
        return; // nothing better to do: diagnostics then share the error stream
    diagnosticFd = copy;
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

void diagnostic(const std::string& document, const std::string& cause)
{
    line("Vellumcast.exe: " + document + ": " + cause);
}

void line(const std::string& text)
{
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(diagnosticFd, line.data() + done, line.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace ToolOutput
