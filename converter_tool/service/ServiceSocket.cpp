/*
 * Carries the exchange between the tool and the engine service over a Unix SOCK_SEQPACKET socket:
 * one record per message, with descriptors passed as SCM_RIGHTS. The service listens in a folder
 * only its user may enter. A client connects only after connectTrusted has checked the folder, the
 * socket's owner and the peer's credentials. The client sends one 'D' request with the open
 * document. The service answers with 'C' (page count), 'F' (fonts), one 'G' per page carrying a
 * sealed memory file, and 'P', 'L', 'E' or 'W', with 'H' heartbeats in between. receiveAnswer
 * checks each message's shape; checking their order is left to the caller.
 */
#include "ServiceSocket.h"

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace ServiceSocket {

namespace {

// Longer than any two paths the tool sends.
constexpr std::size_t MessageLimit = 64 * 1024;
constexpr int Backlog = 8;
// A request: its kind, the source's digest, size and modification time, the page threads,
// whether fonts are required.
constexpr std::size_t RequestSize = 1 + 32 + 8 + 8 + 4 + 1;

// Clears the vector too, so a second call closes nothing twice.
void closeAll(std::vector<int>& descriptors)
{
    for (const int fd : descriptors)
        ::close(fd);
    descriptors.clear();
}

// The copy includes the terminating NUL, so a path of sizeof(sun_path) characters or more is
// refused.
bool fill(sockaddr_un& address, const std::string& path)
{
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A SEQPACKET record goes whole or not at all: any count other than the full size is failure. The
// descriptor rides as one SCM_RIGHTS record, and the caller keeps and closes its own copy.
bool sendMessage(int connection, const std::string& message, int flags = 0, int descriptor = -1)
{
    iovec data{const_cast<char*>(message.data()), message.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    if (descriptor >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL makes a vanished peer an error return rather than SIGPIPE.
        const ssize_t n = ::sendmsg(connection, &header, MSG_NOSIGNAL | flags);
        if (n == static_cast<ssize_t>(message.size()))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// One message and the descriptors that came with it (the caller's to close); nullopt when
// the peer is gone, the time is up, or the message was cut short (its descriptors closed).
std::optional<std::string> receiveMessage(int connection, int timeoutMs, std::vector<int>& descriptors,
                                          bool* timedOut = nullptr)
{
    pollfd wait{connection, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wait, 1, timeoutMs);
        if (ready > 0)
            break;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && timedOut)
            *timedOut = true;
        return std::nullopt;
    }
    // A record longer than MessageLimit sets MSG_TRUNC and is refused below.
    std::string message(MessageLimit, '\0');
    iovec data{message.data(), message.size()};
    // Room for four descriptors; more set MSG_CTRUNC.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr header {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t n = 0;
    do {
        // MSG_CMSG_CLOEXEC keeps received descriptors out of programs this process later runs.
        n = ::recvmsg(connection, &header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // Every descriptor that came is ours to close, whatever else is wrong.
    for (cmsghdr* c = n > 0 ? CMSG_FIRSTHDR(&header) : nullptr; c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // For one int, (CMSG_LEN(4) - CMSG_LEN(0)) / 4 = 1.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            descriptors.push_back(fd);
        }
    }
    // A zero count means the peer closed.
    if (n <= 0 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        closeAll(descriptors);
        return std::nullopt;
    }
    message.resize(static_cast<std::size_t>(n));
    return message;
}

// A number the messages carry: plain decimal digits, no more than a page count can be.
std::optional<int> numberIn(const std::string& text)
{
    // Nine digits at most, so std::stoi cannot overflow (999999999 < INT_MAX). Signs and spaces
    // fail; leading zeros pass here.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

} // namespace

int openPrivateFolder(const std::string& folder)
{
    // O_PATH needs no read right on the folder; O_NOFOLLOW refuses a symlink as the last
    // component.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Must belong to the effective user with no group or other bits: 0700 passes, 0750 fails.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string pathInside(int folderFd, const char* name)
{
    // The path reaches the already checked folder through its descriptor, so it stays short enough
    // for sun_path however long the folder's own path is.
    return "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
}

int listenIn(int folderFd)
{
    sockaddr_un address {};
    if (!fill(address, pathInside(folderFd, SocketName)))
        return -1;
    // SEQPACKET keeps message boundaries, which sendMessage and receiveMessage rely on.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Nobody but this user can reach the socket anyway: its folder is closed to others.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || ::fchmodat(folderFd, SocketName, 0600, 0) != 0 || ::listen(fd, Backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectTrusted(const std::string& socketPath, pid_t& servicePid)
{
    const std::size_t slash = socketPath.rfind('/');
    // Needs an absolute path with a name after its last slash: "/run/x/s" gives the folder
    // "/run/x" and the name "s"; "/s" gives the folder "/".
    if (socketPath.empty() || socketPath[0] != '/' || slash == std::string::npos || slash + 1 >= socketPath.size())
        return -1;
    const std::string folder = slash == 0 ? "/" : socketPath.substr(0, slash);
    const std::string name = socketPath.substr(slash + 1);
    const int folderFd = openPrivateFolder(folder);
    if (folderFd < 0)
        return -1;
    int fd = -1;
    struct stat st {};
    sockaddr_un address {};
    // Not followed if it is a link: the entry itself must be a socket owned by this user.
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode)
        && st.st_uid == ::geteuid() && fill(address, pathInside(folderFd, name.c_str()))) {
        fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::close(folderFd);
    if (fd < 0)
        return -1;
    // Whoever listens must be this user: a socket someone else managed to put there is
    // never used, nothing is sent to it.
    const std::optional<Peer> peer = peerOf(fd);
    // A positive pid is needed, since the client pins the service by that pid.
    if (!peer || peer->uid != ::geteuid() || peer->pid <= 0) {
        ::close(fd);
        return -1;
    }
    servicePid = peer->pid;
    return fd;
}

std::optional<Peer> peerOf(int connection)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
        return std::nullopt;
    return Peer{credentials.uid, credentials.pid};
}

bool sendRequest(int connection, const Request& request)
{
    if (request.document < 0)
        return false;
    // 54 bytes, all numbers in host byte order: 'D' at 0, digest 1–32, size 33–40, modification
    // time 41–48, threads 49–52, fonts flag 53.
    std::string message(RequestSize, '\0');
    message[0] = 'D';
    std::memcpy(message.data() + 1, request.source.sourceDigest.data(), 32);
    std::memcpy(message.data() + 33, &request.source.sourceSize, 8);
    std::memcpy(message.data() + 41, &request.source.sourceModifiedNs, 8);
    const std::int32_t threads = request.pageThreads;
    std::memcpy(message.data() + 49, &threads, 4);
    message[53] = request.requireFonts ? '1' : '0';
    return sendMessage(connection, message, 0, request.document);
}

std::optional<Request> receiveRequest(int connection, int timeoutMs)
{
    std::vector<int> received;
    const std::optional<std::string> message = receiveMessage(connection, timeoutMs, received);
    struct stat st {};
    // Exactly one descriptor, on a regular file, not opened write-only; otherwise every descriptor
    // that came is closed.
    if (!message || message->size() != RequestSize || (*message)[0] != 'D' || received.size() != 1
        || ::fstat(received[0], &st) != 0 || !S_ISREG(st.st_mode) || (::fcntl(received[0], F_GETFL) & O_ACCMODE) == O_WRONLY) {
        closeAll(received);
        return std::nullopt;
    }
    Request request;
    request.document = received[0];
    std::memcpy(request.source.sourceDigest.data(), message->data() + 1, 32);
    std::memcpy(&request.source.sourceSize, message->data() + 33, 8);
    std::memcpy(&request.source.sourceModifiedNs, message->data() + 41, 8);
    std::int32_t threads = 0;
    std::memcpy(&threads, message->data() + 49, 4);
    // A negative thread count becomes 0.
    request.pageThreads = std::max<std::int32_t>(0, threads);
    // Only '1' requires fonts; any other byte means not required.
    request.requireFonts = (*message)[53] == '1';
    return request;
}

namespace {

// A message of one kind letter and a number ("C12"). Built by appending: GCC 12 takes
// `"C" + std::to_string(n)` for an overlapping copy when it optimises.
std::string numbered(char kind, int number)
{
    std::string message(1, kind);
    message += std::to_string(number);
    return message;
}

} // namespace

bool sendCount(int connection, int pages)
{
    return sendMessage(connection, numbered('C', pages));
}

bool sendPage(int connection, int pageIndex, const std::vector<unsigned char>& gif)
{
    // MFD_ALLOW_SEALING is needed for the seals added below. This copy is closed once sent; the
    // one passed in the message keeps the file.
    const int memory = ::memfd_create("vellumcast-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0)
        return false;
    bool written = true;
    // A zero or failed write stops the loop and the page is not sent.
    for (std::size_t done = 0; written && done < gif.size();) {
        const ssize_t n = ::write(memory, gif.data() + done, gif.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // Sealed: what the tool reads is what was made, and stays so.
    const bool sent = written
        && ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0
        && sendMessage(connection, numbered('G', pageIndex), 0, memory);
    ::close(memory);
    return sent;
}

bool sendFonts(int connection, const std::vector<ProcessContract::FontSubstitution>& fonts)
{
    // The packed fonts follow the kind letter directly.
    return sendMessage(connection, 'F' + ProcessContract::packFonts(fonts));
}

bool sendAnswer(int connection, const Answer& answer)
{
    // Page 3 with the cause "disk full" goes as "W3 disk full"; other kinds are their letter
    // followed by the cause.
    if (answer.kind == 'W')
        return sendMessage(connection, numbered('W', answer.number) + " " + answer.cause);
    return sendMessage(connection, std::string(1, answer.kind) + answer.cause);
}

bool sendHeartbeat(int connection)
{
    // MSG_DONTWAIT: with the socket's buffer full the heartbeat is dropped and false returned,
    // never waited for.
    return sendMessage(connection, "H", MSG_DONTWAIT);
}

bool peerGone(int connection)
{
    // The tool sends nothing after its request: anything to read is its end.
    pollfd state{connection, POLLIN | POLLRDHUP, 0};
    // Data, hang-up and error all count as gone.
    return ::poll(&state, 1, 0) != 0;
}

std::optional<Answer> receiveAnswer(int connection, int silenceMs, bool* silent, bool* heard)
{
    for (;;) {
        std::vector<int> received;
        // Until anything is heard, the wait is at least TakenWithinMs; a negative silenceMs still
        // waits without limit.
        const int limitMs = heard && !*heard && silenceMs >= 0 ? std::max(silenceMs, TakenWithinMs) : silenceMs;
        const std::optional<std::string> message = receiveMessage(connection, limitMs, received, silent);
        // Heartbeats count as heard too.
        if (message && heard)
            *heard = true;
        if (!message || message->empty()) {
            closeAll(received);
            return std::nullopt;
        }
        const char kind = (*message)[0];
        const std::string rest = message->substr(1);
        Answer answer{kind, 0, {}, -1};
        bool valid = false;
        // Skipped, so the silence limit is measured afresh from each message.
        if (kind == 'H' && rest.empty() && received.empty())
            continue;
        // The descriptor is taken out of `received` so the closeAll below leaves it open; with a
        // bad page number it is closed here instead.
        if (kind == 'G' && received.size() == 1) {
            const std::optional<int> page = numberIn(rest);
            valid = page.has_value();
            answer.number = page.value_or(0);
            answer.descriptor = received[0];
            received.clear();
            if (!valid) {
                ::close(answer.descriptor);
                answer.descriptor = -1;
            }
        } else if (kind == 'C' && received.empty()) {
            const std::optional<int> pages = numberIn(rest);
            valid = pages.has_value();
            answer.number = pages.value_or(0);
        } else if (kind == 'W' && received.empty()) {
            // Split at the first space, so the cause may hold spaces of its own.
            const std::size_t space = rest.find(' ');
            const std::optional<int> page = space == std::string::npos ? std::nullopt : numberIn(rest.substr(0, space));
            valid = page.has_value();
            answer.number = page.value_or(0);
            answer.cause = space == std::string::npos ? std::string() : rest.substr(space + 1);
        } else if ((kind == 'P' || kind == 'L' || kind == 'E' || kind == 'F') && received.empty()) {
            valid = true;
            answer.cause = rest;
        }
        // Closes any descriptor that came with a kind that takes none, or extra ones.
        closeAll(received);
        // An unknown kind or wrong shape returns nothing, just as a lost peer does.
        if (!valid)
            return std::nullopt;
        return answer;
    }
}

} // namespace ServiceSocket
