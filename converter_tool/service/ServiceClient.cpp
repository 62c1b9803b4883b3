#include "ServiceClient.h"

#include "ServiceSocket.h"
#include "engine/pages/DocumentPages.h"
#include "engine/pages/SourceDocument.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <utility>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// How long a client waits for a service it has ended to be gone.
constexpr int GoneWithinMs = 5000;

// Process file descriptors (the C library's header lacks C linkage here).
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Ends the process and waits until it has gone, so that it writes nothing more.
void killAndWait(int pidfd)
{
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    pollfd gone{pidfd, POLLIN, 0};
    while (::poll(&gone, 1, GoneWithinMs) < 0 && errno == EINTR) {
    }
}

// Copies the whole page in `memory` into the staged file of page `page`.
void writePage(vellumengine::DocumentPages& pages, std::size_t page, int memory)
{
    int fd = -1;
    try {
        fd = pages.create(page);
    } catch (const vellumengine::DocumentPages::Failure& failure) {
        throw ServiceClient::Failure{ServiceClient::Failure::Kind::Write, failure.what()};
    }
    struct stat st {};
    bool written = ::fstat(memory, &st) == 0;
    off_t offset = 0;
    while (written && offset < st.st_size) {
        const ssize_t n = ::sendfile(fd, memory, &offset, static_cast<std::size_t>(st.st_size - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        written = n > 0;
    }
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed)
        throw ServiceClient::Failure{ServiceClient::Failure::Kind::Write,
                                     "cannot write " + pages.pathOf(page) + ": " + std::strerror(written ? errno : error)};
}

} // namespace

ServiceClient::ServiceClient(int connection, int pidfd)
    : connection_(connection), pidfd_(pidfd)
{
}

ServiceClient::~ServiceClient()
{
    letGo(false);
    ::close(connection_);
}

std::unique_ptr<ServiceClient> ServiceClient::connect(const std::string& socketPath)
{
    pid_t pid = 0;
    const int fd = ServiceSocket::connectTrusted(socketPath, pid);
    if (fd < 0)
        return nullptr;
    // The process id is pinned before the connection is seen to be alive: a service
    // that still holds its socket has not ended, so its id cannot have been reused.
    const int pidfd = pidfdOpen(pid);
    pollfd alive{fd, 0, 0};
    if (pidfd < 0 || ::poll(&alive, 1, 0) != 0) {
        if (pidfd >= 0)
            ::close(pidfd);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ServiceClient>(new ServiceClient(fd, pidfd));
}

std::unique_ptr<ServiceClient> ServiceClient::fromEnvironment()
{
    const char* socketPath = std::getenv(ServiceSocket::EnvironmentName);
    if (!socketPath || !*socketPath)
        return nullptr;
    return connect(socketPath);
}

// Stops using the service, ending it first with `kill`. The connection stays open (shut
// down) until the object goes, so that hangUp() never reaches a descriptor reused meanwhile.
void ServiceClient::letGo(bool kill)
{
    const int pidfd = pidfd_.exchange(-1);
    if (pidfd >= 0) {
        if (kill)
            killAndWait(pidfd);
        ::close(pidfd);
    }
    ::shutdown(connection_, SHUT_RDWR);
}

void ServiceClient::endService()
{
    ended_ = true;
    const int pidfd = pidfd_.exchange(-1);
    if (pidfd < 0)
        return;
    killAndWait(pidfd);
    ::close(pidfd);
}

void ServiceClient::hangUp()
{
    ended_ = true;
    ::shutdown(connection_, SHUT_RDWR);
}

ServiceClient::Served ServiceClient::convert(const vellumengine::SourceDocument& source,
                                             const std::function<std::vector<std::string>(int pages)>& namesFor,
                                             int pageThreads, bool requireFonts)
{
    if (ended_)
        return Served::Ended;
    if (!ServiceSocket::sendRequest(connection_, {source.descriptor(), source.mark(), pageThreads, requireFonts})) {
        letGo(false);
        return ended_ ? Served::Ended : Served::Alone; // never handed over
    }
    // However this ends, the service hears of it: a closed connection stops its work.
    struct Closing {
        ServiceClient& client;
        ~Closing() { client.letGo(false); }
    } closing{*this};
    std::unique_ptr<vellumengine::DocumentPages> pages;
    int count = -1;
    std::size_t next = 0;
    bool heard = false;
    const auto fail = [&](Failure::Kind kind, const std::string& cause) { throw Failure{kind, cause}; };
    for (;;) {
        bool silent = false;
        std::optional<ServiceSocket::Answer> answer =
            ServiceSocket::receiveAnswer(connection_, ServiceSocket::SilentAfterMs, &silent, &heard);
        const bool inOrder = answer
            && ((answer->kind == 'C' && count < 0) || (answer->kind == 'F' && count < 0) || (answer->kind == 'G' && pages && answer->number == int(next))
                || (answer->kind == 'P' && pages && next == pages->count()) || answer->kind == 'L' || answer->kind == 'E'
                || answer->kind == 'W');
        if (!inOrder || ended_) {
            if (answer && answer->descriptor >= 0)
                ::close(answer->descriptor);
            if (ended_)
                return Served::Ended; // the pages that came go with `pages`
            // Gone, silent or confused: the caller converts the document, on a clean slate;
            // the pages that came go with `pages`.
            letGo(silent || answer.has_value());
            return Served::Alone;
        }
        switch (answer->kind) {
        case 'F':
            fonts_ = ProcessContract::unpackFonts(answer->cause);
            break;
        case 'C': {
            count = answer->number;
            const std::vector<std::string> names = namesFor(count);
            if (names.size() > static_cast<std::size_t>(count))
                fail(Failure::Kind::Write, "cannot write " + names[std::size_t(count)] + ": the document has no page "
                                               + std::to_string(count + 1));
            try {
                pages = vellumengine::DocumentPages::forFiles(names, source.owner());
            } catch (const vellumengine::DocumentPages::Failure& failure) {
                fail(Failure::Kind::Write, failure.what());
            }
            break;
        }
        case 'G': {
            const int memory = answer->descriptor;
            try {
                writePage(*pages, next, memory);
            } catch (...) {
                ::close(memory);
                throw;
            }
            ::close(memory);
            ++next;
            break;
        }
        case 'P':
            try {
                pages->commit();
            } catch (const vellumengine::DocumentPages::Failure& failure) {
                fail(Failure::Kind::Write, failure.what());
            }
            return Served::Done;
        case 'L':
            fail(Failure::Kind::Load, answer->cause);
            break;
        case 'W':
            fail(Failure::Kind::Write, "cannot write "
                                           + (pages && std::size_t(answer->number) < pages->count()
                                                  ? pages->pathOf(std::size_t(answer->number))
                                                  : std::string("page ") + std::to_string(answer->number + 1))
                                           + ": " + answer->cause);
            break;
        default:
            fail(Failure::Kind::Engine, answer->cause);
        }
    }
}
