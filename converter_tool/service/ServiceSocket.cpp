#include "ServiceSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

bool fill(sockaddr_un& address, const std::string& path)
{
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool sendMessage(int connection, const std::string& message, int flags = 0)
{
    for (;;) {
        const ssize_t n = ::send(connection, message.data(), message.size(), MSG_NOSIGNAL | flags);
        if (n == static_cast<ssize_t>(message.size()))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

std::optional<std::string> receiveMessage(int connection, int timeoutMs, bool* timedOut = nullptr)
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
    std::string message(MessageLimit, '\0');
    for (;;) {
        const ssize_t n = ::recv(connection, message.data(), message.size(), MSG_TRUNC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || static_cast<std::size_t>(n) > message.size())
            return std::nullopt;
        message.resize(static_cast<std::size_t>(n));
        return message;
    }
}

} // namespace

int openPrivateFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string pathInside(int folderFd, const char* name)
{
    return "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
}

int listenIn(int folderFd)
{
    sockaddr_un address {};
    if (!fill(address, pathInside(folderFd, SocketName)))
        return -1;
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

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

bool sendRequest(int connection, const Request& request)
{
    if (request.folder < 0 || !isPlainName(request.documentName) || !isPlainName(request.pdfName))
        return false;
    std::string message = "R" + request.documentName + std::string(1, '\0') + request.pdfName;
    iovec data{message.data(), message.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    cmsghdr* descriptor = CMSG_FIRSTHDR(&header);
    descriptor->cmsg_level = SOL_SOCKET;
    descriptor->cmsg_type = SCM_RIGHTS;
    descriptor->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(descriptor), &request.folder, sizeof(int));
    for (;;) {
        const ssize_t n = ::sendmsg(connection, &header, MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(message.size()))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

std::optional<Request> receiveRequest(int connection, int timeoutMs)
{
    pollfd wait{connection, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wait, 1, timeoutMs);
        if (ready > 0)
            break;
        if (ready < 0 && errno == EINTR)
            continue;
        return std::nullopt;
    }
    std::string message(MessageLimit, '\0');
    iovec data{message.data(), message.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr header {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t n = 0;
    do {
        n = ::recvmsg(connection, &header, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // Every descriptor that came is ours to close, whatever else is wrong.
    std::vector<int> received;
    for (cmsghdr* c = n > 0 ? CMSG_FIRSTHDR(&header) : nullptr; c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            received.push_back(fd);
        }
    }
    const auto refuse = [&received]() -> std::optional<Request> {
        for (const int fd : received)
            ::close(fd);
        return std::nullopt;
    };
    if (n <= 0 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || received.size() != 1)
        return refuse();
    message.resize(static_cast<std::size_t>(n));
    if (message[0] != 'R')
        return refuse();
    const std::size_t zero = message.find('\0', 1);
    if (zero == std::string::npos)
        return refuse();
    Request request{received[0], message.substr(1, zero - 1), message.substr(zero + 1)};
    struct stat st {};
    if (!isPlainName(request.documentName) || !isPlainName(request.pdfName) || ::fstat(request.folder, &st) != 0
        || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return refuse();
    return request;
}

bool sendAnswer(int connection, const Answer& answer)
{
    return sendMessage(connection, std::string(1, answer.kind) + answer.cause);
}

bool sendHeartbeat(int connection)
{
    return sendMessage(connection, "H", MSG_DONTWAIT);
}

std::optional<Answer> receiveAnswer(int connection, int silenceMs, bool* silent)
{
    for (;;) {
        const std::optional<std::string> message = receiveMessage(connection, silenceMs, silent);
        if (!message || message->empty())
            return std::nullopt;
        const char kind = (*message)[0];
        if (kind == 'H' && message->size() == 1)
            continue;
        if (kind != 'P' && kind != 'L' && kind != 'E')
            return std::nullopt;
        return Answer{kind, message->substr(1)};
    }
}

} // namespace ServiceSocket
