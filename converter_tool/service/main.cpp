// vellumcast-service <folder>: the engine service of one batch run. Keeps LibreOffice warm
// and converts one document at a time for the converter tools of the run, over the socket
// "socket" in <folder> (which the window program made, mode 0700). Serves this user only.
//
// On its standard output it says "ready" once it listens and LibreOffice is up, and
// "restarting <documents> <peak resident KiB>" before it starts itself afresh. It ends
// when its standard input ends (the window closed it, or the window is gone), but not
// before: it does not die with the window. A tool it serves gets its answer, and so does
// every tool already waiting in the socket's queue; then LibreOffice stores its profile and
// the service removes what it has in its folder (the socket, its temporary files,
// LibreOffice's among them, and the lock) and the folder itself. The lock it shares with
// the window (an inherited descriptor, named by VELLUMCAST_SERVICE_LOCK_FD) keeps other
// windows from taking the folder for abandoned while either of them lives.
//
// A tool's request comes with its document open for reading (a descriptor): the service
// copies the document from there into a folder of its own, LibreOffice (or its converter, a
// child process) prints into that folder, and the service makes the pages itself (drawn,
// reduced to a palette and encoded as the tool alone makes them, on a pool of threads kept
// warm too). It tells the tool the page count and hands over each page as it is made, in
// sealed memory of its own (a memfd per page, passed on the socket): the tool writes the
// pages into its staging folder and puts them in place. The print never leaves the
// service's folder, which goes with the document. Before each step it checks that the tool
// is still there; a tool that has gone gets nothing more, the pages already handed over go
// with it, and nothing of its document stays anywhere. Everything the service makes is
// closed to others.
//
// While it works on a document it sends the tool a heartbeat every second, from a thread of
// its own: a tool that hears nothing for a few seconds knows the service stopped or hung as
// a whole, and converts on its own. (LibreOffice hanging on a document does not stop the
// heartbeat; the tool's time limit ends that.)
//
// LibreOffice grows over a long run. After a number of documents, when its resident
// memory passes a limit, or after a document its LibreOffice refused (which may leave it
// unable to load another), the service starts itself afresh between two documents: the
// same process executes its own program again and keeps its listening socket, so a tool
// that connects meanwhile waits in the socket's queue and nothing else notices.

#include "ServiceSocket.h"
#include "contract/ProcessContract.h"
#include "engine/VellumEngine.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <iterator>
#include <sys/stat.h>

namespace {

// Documents before a fresh start. LibreOffice keeps caches across documents (fonts,
// pictures, layouts); measured over the corpus its resident memory levels off, so this is
// a bound for very long runs, costing one start (about half a second) per this many.
constexpr int DocumentsPerStart = 500;
// Resident memory above which the service starts afresh after the current document.
// LibreOffice warm after a few short documents holds about 240 MiB, and at most 388 MiB
// over all 105 documents of our test corpus (180-page ones among them) in one service; a
// document that makes it hold far more than that is left behind with its caches.
constexpr long ResidentLimitKiB = 1024L * 1024;
// How long a connected tool may take to send its request.
constexpr int RequestWithinMs = 10000;

using ProcessContract::ServiceListenFdVariable;
using ProcessContract::ServiceLockFdVariable;

void say(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
}

// "VmRSS" (now) or "VmHWM" (peak) of this process, in KiB.
long residentKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field) + 1);
    return 0;
}

// A descriptor handed down by the one who started this process (never to the programs
// this one starts).
int inheritedDescriptor(const char* variable)
{
    const char* text = std::getenv(variable);
    if (!text)
        return -1;
    const int fd = std::atoi(text);
    ::unsetenv(variable);
    if (fd < 3 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
        return -1;
    return fd;
}

bool handDown(int fd, const char* variable)
{
    return fd < 0 || (::fcntl(fd, F_SETFD, 0) == 0 && ::setenv(variable, std::to_string(fd).c_str(), 1) == 0);
}

[[noreturn]] void startAfresh(char** argv, int listener, int lock, int served)
{
    say(std::string(ProcessContract::ServiceRestartingWord) + " " + std::to_string(served) + " " + std::to_string(residentKiB("VmHWM:")));
    vellumengine::shutdown();
    if (handDown(listener, ServiceListenFdVariable) && handDown(lock, ServiceLockFdVariable))
        ::execv("/proc/self/exe", argv);
    ::_exit(1);
}

// Removes what the service has in its folder, then the folder: the socket, the temporary
// files (LibreOffice's own among them) and the lock. Nothing else is touched.
void removeFolder(const char* folder)
{
    const int fd = ServiceSocket::openPrivateFolder(folder);
    if (fd < 0)
        return;
    ::unlinkat(fd, ServiceSocket::SocketName, 0);
    std::error_code ignored;
    std::filesystem::remove_all(ServiceSocket::pathInside(fd, "tmp"), ignored);
    ::unlinkat(fd, "lock", 0);
    ::close(fd);
    ::rmdir(folder);
}

// Sends the tool a heartbeat at once (a tool that waited while this service started afresh
// knows from it that its connection is taken) and then every HeartbeatEveryMs while it lives.
class Heartbeat {
public:
    explicit Heartbeat(int connection)
        : thread_([this, connection] {
            std::unique_lock lock(mutex_);
            do
                ServiceSocket::sendHeartbeat(connection);
            while (!wake_.wait_for(lock, std::chrono::milliseconds(ServiceSocket::HeartbeatEveryMs), [this] { return done_; }));
        })
    {
    }
    ~Heartbeat()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_; // last: starts once the rest is there
};

#ifdef VELLUMCAST_SERVICE_TEST_HOOKS
// Test builds only. A document whose text holds "vellumcast-test:<word>." is logged as
// "<process id> <folder> <word>" to the file $VELLUMCAST_SERVICE_TEST_LOG; the words
// "hang" and "crash" make the service hang or crash on it, as LibreOffice might on a
// hostile document, "slow" makes it take a few seconds longer before printing, "linger" a
// few seconds after printing, before the first page is made, and "vanish" makes it end
// without a word once it has handed over the first page.
std::string testWord(int document)
{
    std::string bytes;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::pread(document, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    const std::size_t at = bytes.find("vellumcast-test:");
    const std::size_t end = at == std::string::npos ? at : bytes.find('.', at);
    return end == std::string::npos ? std::string() : bytes.substr(at + 16, end - at - 16);
}

void testHooks(const std::string& word, const char* folder)
{
    if (const char* log = std::getenv("VELLUMCAST_SERVICE_TEST_LOG")) {
        std::ofstream out(log, std::ios::app);
        out << ::getpid() << ' ' << folder << ' ' << word << std::endl;
    }
    if (word == "hang")
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    if (word == "slow")
        std::this_thread::sleep_for(std::chrono::seconds(4));
    if (word == "crash") {
        ::prctl(PR_SET_DUMPABLE, 0);
        std::abort();
    }
}
#endif

std::string temporaryRoot()
{
    return ProcessContract::temporaryFolder();
}

// A folder of the service's own for one document, in its private temporary folder: the
// copy of the document and the print output go there (LibreOffice's converter, a child
// process, writes there too), and it goes with the document.
class WorkFolder {
public:
    WorkFolder()
    {
        std::string pattern = temporaryRoot() + "/vellumcast-print-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
    }
    ~WorkFolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool made() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

ServiceSocket::Answer serve(int connection, const ServiceSocket::Request& request, bool& warm,
                            [[maybe_unused]] const char* folder)
{
    const Heartbeat heartbeat(connection);
    // LibreOffice sees only the service's own copy, in the service's own folder.
    warm = true;
    const WorkFolder work;
    if (!work.made())
        return {'E', 0, std::string("the engine service cannot make a private folder: ") + std::strerror(errno)};
#ifdef VELLUMCAST_SERVICE_TEST_HOOKS
    const std::string word = testWord(request.document);
    testHooks(word, folder);
#endif
    // The pages go to the tool as they are made; a tool that has gone gets no more of them,
    // and nothing of its document is kept.
    vellumengine::ServedPages to;
    to.threads = request.pageThreads;
    to.requireFonts = request.requireFonts;
    to.fonts = [&](const std::vector<vellumengine::FontSubstitution>& fonts) {
        return !ServiceSocket::peerGone(connection) && ServiceSocket::sendFonts(connection, fonts);
    };
    to.counted = [&](int pages) {
#ifdef VELLUMCAST_SERVICE_TEST_HOOKS
        if (word == "linger")
            std::this_thread::sleep_for(std::chrono::seconds(4));
#endif
        return !ServiceSocket::peerGone(connection) && ServiceSocket::sendCount(connection, pages);
    };
    to.made = [&](int page, const std::vector<unsigned char>& gif) {
        const bool sent = !ServiceSocket::peerGone(connection) && ServiceSocket::sendPage(connection, page, gif);
#ifdef VELLUMCAST_SERVICE_TEST_HOOKS
        if (word == "vanish") {
            ::prctl(PR_SET_DUMPABLE, 0);
            ::kill(::getpid(), SIGKILL);
        }
#endif
        return sent;
    };
    try {
        warm = vellumengine::serveDocument(request.document, work.path(), request.source, to);
    } catch (const vellumengine::PageError& e) {
        return {'W', e.page(), e.what()};
    } catch (const vellumengine::Error& e) {
        warm = e.kind() != vellumengine::Error::Kind::Engine;
        return {e.kind() == vellumengine::Error::Kind::Load ? 'L' : 'E', 0, e.what()};
    } catch (const std::exception& e) {
        warm = false;
        return {'E', 0, e.what()};
    }
    return {'P', 0, {}};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: vellumcast-service <folder>\n", stderr);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    vellumengine::makeOtherFilesPrivate(); // LibreOffice's files too

    const int lock = inheritedDescriptor(ServiceLockFdVariable);
    int listener = inheritedDescriptor(ServiceListenFdVariable);
    const bool fresh = listener < 0;
    if (fresh) {
        const int folder = ServiceSocket::openPrivateFolder(argv[1]);
        listener = folder < 0 ? -1 : ServiceSocket::listenIn(folder);
        if (listener < 0) {
            std::fprintf(stderr, "vellumcast-service: cannot listen in %s\n", argv[1]);
            return 1;
        }
        ::close(folder);
    }
#ifdef VELLUMCAST_SERVICE_TEST_HOOKS
    // Test builds only: with VELLUMCAST_SERVICE_TEST_STALL set the service never gets ready,
    // as when LibreOffice's start hangs.
    if (fresh && std::getenv("VELLUMCAST_SERVICE_TEST_STALL"))
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
#endif
    // Tools may connect from now on and wait in the socket's queue; the window starts the
    // next tool once LibreOffice is up, so a tool's time limit counts its document only.
    try {
        vellumengine::startWarm();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellumcast-service: %s\n", e.what());
        return 1;
    }
    if (fresh)
        say(ProcessContract::ServiceReadyLine);

    int served = 0;
    bool windowGone = false;
    for (;;) {
        // Once the window has closed the pipe (or is gone), only the tools already waiting
        // are served.
        pollfd events[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(events, windowGone ? 1 : 2, windowGone ? 0 : -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (!windowGone && events[1].revents) {
            char buffer[64];
            windowGone = ::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0;
        }
        if (!(events[0].revents & POLLIN)) {
            if (windowGone)
                break;
            continue;
        }
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        const std::optional<ServiceSocket::Peer> peer = ServiceSocket::peerOf(connection);
        std::optional<ServiceSocket::Request> request;
        if (peer && peer->uid == ::geteuid())
            request = ServiceSocket::receiveRequest(connection, RequestWithinMs);
        if (!request) {
            ::close(connection); // someone else, or no request: nothing is served
            continue;
        }
        bool warm = true;
        ServiceSocket::sendAnswer(connection, serve(connection, *request, warm, argv[1]));
        ::close(request->document);
        ::close(connection);
        vellumengine::afterServing();
        ++served;
        if (!warm || served >= DocumentsPerStart || residentKiB("VmRSS:") > ResidentLimitKiB)
            startAfresh(argv, listener, lock, served);
    }
    ::close(listener); // a tool that comes now is refused and prints on its own
    vellumengine::shutdown();
    removeFolder(argv[1]);
    if (lock >= 0)
        ::close(lock);
    ::_exit(0);
}
