#include "ServiceClient.h"

#include "ServiceSocket.h"
#include "engine/VellumEngine.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <utility>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ServiceClient {

namespace {

// How long the tool waits for a service it has ended to be gone.
constexpr int GoneWithinMs = 5000;

int connection = -1;

// Process file descriptors (the C library's header lacks C linkage here).
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void pidfdKill(int pidfd)
{
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

std::atomic<int> servicePidfd{-1};
// Set when the run itself ends the service (its time limit): the lost connection is then
// no reason to print the document here, the run's own end reports it.
std::atomic<bool> endedOnPurpose{false};

// Ends the service and waits until it has gone, so that it writes nothing more.
void killAndWait(int pidfd)
{
    pidfdKill(pidfd);
    pollfd gone{pidfd, POLLIN, 0};
    while (::poll(&gone, 1, GoneWithinMs) < 0 && errno == EINTR) {
    }
}

// Stops using the service, ending it first with `kill`.
void letGo(bool kill)
{
    const int pidfd = servicePidfd.exchange(-1);
    if (pidfd >= 0) {
        if (kill)
            killAndWait(pidfd);
        ::close(pidfd);
    }
    if (connection >= 0)
        ::close(connection);
    connection = -1;
}

// The folder of a path and the name in it.
std::pair<std::string, std::string> split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Hands the document over with the folder that holds it, open: the service puts the print
// there through that descriptor and nowhere else.
bool handOver(const std::string& documentPath, const std::string& pdfPath)
{
    const auto [folder, document] = split(documentPath);
    const auto [pdfFolder, pdf] = split(pdfPath);
    if (folder != pdfFolder)
        return false;
    ServiceSocket::Request request{::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), document, pdf};
    const bool sent = request.folder >= 0 && ServiceSocket::sendRequest(connection, request);
    if (request.folder >= 0)
        ::close(request.folder);
    return sent;
}

bool print(const std::string& documentPath, const std::string& pdfPath)
{
    if (connection < 0 || !handOver(documentPath, pdfPath)) {
        letGo(false);
        return false; // never handed over: this process prints it
    }
    bool silent = false;
    const std::optional<ServiceSocket::Answer> answer =
        ServiceSocket::receiveAnswer(connection, ServiceSocket::SilentAfterMs, &silent);
    if (!answer) {
        if (endedOnPurpose)
            for (;;)
                ::pause(); // the run is ending on another thread
        // Gone or silent: this process prints the document, on a clean slate.
        letGo(silent);
        std::remove(pdfPath.c_str());
        return false;
    }
    letGo(false);
    switch (answer->kind) {
    case 'P':
        return true;
    case 'L':
        throw vellumengine::Error(vellumengine::Error::Kind::Load, answer->cause);
    default:
        throw vellumengine::Error(vellumengine::Error::Kind::Engine, answer->cause);
    }
}

} // namespace

bool useFromEnvironment()
{
    const char* socketPath = std::getenv(ServiceSocket::EnvironmentName);
    if (!socketPath || !*socketPath)
        return false;
    pid_t pid = 0;
    const int fd = ServiceSocket::connectTrusted(socketPath, pid);
    if (fd < 0)
        return false;
    // The process id is pinned before the connection is seen to be alive: a service
    // that still holds its socket has not ended, so its id cannot have been reused.
    const int pidfd = pidfdOpen(pid);
    pollfd alive{fd, 0, 0};
    if (pidfd < 0 || ::poll(&alive, 1, 0) != 0) {
        if (pidfd >= 0)
            ::close(pidfd);
        ::close(fd);
        return false;
    }
    connection = fd;
    servicePidfd = pidfd;
    vellumengine::printWith(print);
    return true;
}

void endService()
{
    endedOnPurpose = true;
    const int pidfd = servicePidfd.exchange(-1);
    if (pidfd < 0)
        return;
    killAndWait(pidfd);
    ::close(pidfd);
}

} // namespace ServiceClient
