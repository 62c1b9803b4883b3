#include "ServiceClient.h"

#include "ServiceSocket.h"
#include "engine/VellumEngine.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ServiceClient {

namespace {

// How long the tool waits for a service it has ended to be gone.
constexpr int GoneWithinMs = 5000;

int connection = -1;
std::function<void()> cleanUpOnCrash;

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

// The service went away with the document: end like a tool that crashed on it.
[[noreturn]] void crashedWithDocument()
{
    endService();
    if (cleanUpOnCrash)
        cleanUpOnCrash();
    ::kill(::getpid(), SIGKILL);
    ::_exit(128 + SIGKILL); // not reached
}

bool print(const std::string& documentPath, const std::string& pdfPath)
{
    if (!ServiceSocket::sendRequest(connection, {documentPath, pdfPath}))
        return false; // never handed over: this process prints it
    const std::optional<ServiceSocket::Answer> answer = ServiceSocket::receiveAnswer(connection, -1);
    if (!answer)
        crashedWithDocument();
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

bool useFromEnvironment(std::function<void()> cleanUp)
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
    cleanUpOnCrash = std::move(cleanUp);
    vellumengine::printWith(print);
    return true;
}

void endService()
{
    const int pidfd = servicePidfd.exchange(-1);
    if (pidfd < 0)
        return;
    pidfdKill(pidfd);
    pollfd gone{pidfd, POLLIN, 0};
    while (::poll(&gone, 1, GoneWithinMs) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
}

} // namespace ServiceClient
