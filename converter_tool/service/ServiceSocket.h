#pragma once

#include "contract/ProcessContract.h"
#include "pagemark/PageMark.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The engine service's socket: a Unix-domain socket named "socket" in a folder that only
// this user can enter. The window program makes the folder (mode 0700), starts the service
// on it and names the socket to the converter tools of its run in their environment.
//
// One connection carries one document: the tool sends a request, the service prints the
// document, says how many pages it has and hands over each page as it is made. While it works on the document it sends a heartbeat every
// HeartbeatEveryMs; a tool that hears nothing at all for SilentAfterMs takes the service
// for gone (stopped, hung as a whole, or its connection lost) and converts on its own. Both ends trust the other only when it runs as this user
// (SO_PEERCRED); the tool also trusts the socket only in a folder of this user's with mode
// 0700, and only a socket of this user's.
namespace ServiceSocket {

// The environment variable that names the socket to the converter tool.
inline constexpr const char* EnvironmentName = ProcessContract::ServiceSocketVariable;
// The socket's name inside its folder.
inline constexpr char SocketName[] = "socket";

inline constexpr int HeartbeatEveryMs = 1000;
inline constexpr int SilentAfterMs = 5000;
// A service that is starting itself afresh takes a tool's connection only once LibreOffice is
// up again, which on a busy machine can take longer than the silence above: until the
// service's first word (it speaks as soon as it takes a connection) the tool waits this long,
// still far below its own time limit.
inline constexpr int TakenWithinMs = 20000;

// Opens `folder` (a path, O_PATH) when it is a folder, not a symbolic link, owned by this
// user and closed to everyone else (no permission bits for group or others); -1 otherwise.
int openPrivateFolder(const std::string& folder);

// The path that reaches `name` inside the folder open as `folderFd`, whatever the
// folder's own path (no length limit, no second lookup of the folder).
std::string pathInside(int folderFd, const char* name);

// Binds and listens on the socket in the folder open as folderFd. -1 on failure.
int listenIn(int folderFd);

// Connects to the socket named by socketPath when the folder and the socket pass the
// checks above and the process listening on it runs as this user. On success returns the
// connection and sets servicePid to the listening process; -1 otherwise.
int connectTrusted(const std::string& socketPath, pid_t& servicePid);

// The user id and process id of the peer of a connection.
struct Peer {
    uid_t uid;
    pid_t pid;
};
std::optional<Peer> peerOf(int connection);

// One request: the document, open for reading, sent as a descriptor with the message (the
// service reads only a regular file through it), and what every page's mark says of the
// document (see SourceDocument). The service copies the document into a folder of its own,
// closed to others, prints it there and makes its pages; the print never leaves that
// folder, which goes with the document. `pageThreads` is how many threads may make its
// pages (0: as many as the service has cores; the caller's other work may need some);
// `requireFonts` fails a document whose missing fonts' stand-ins may move lines.
struct Request {
    int document = -1; // received: the receiver's own descriptor, which it closes
    pagemark::PageMark source;
    int pageThreads = 0;
    bool requireFonts = false;
};

// What the service says of a document, after any number of heartbeats:
//   'F' the document is printed, and asks for fonts the system lacks: `cause` holds them
//       (ProcessContract::packFonts); only before 'C', and only when there are any.
//   'C' the document is printed; `number` is its page count.
//   'G' page `number` (0-based) as a whole GIF file in `descriptor` (sealed memory, the
//       receiver's to close); the pages come in page order, each as soon as it is made.
//   'P' every page has come; the document is done.
//   'L' the document cannot be loaded, 'E' the engine failed: `cause`.
//   'W' page `number` cannot be made: `cause` (without a file name).
struct Answer {
    char kind = 'P';
    int number = 0;
    std::string cause;
    int descriptor = -1;
};

// Sends and receives one message (a datagram of the sequenced-packet socket). Receiving
// waits at most timeoutMs (-1: no limit); nullopt when the peer is gone, the time is up or
// the message is malformed (any descriptor that came with it is closed).
bool sendRequest(int connection, const Request& request);
std::optional<Request> receiveRequest(int connection, int timeoutMs);

// The service's side. sendPage puts the GIF into sealed memory of its own and hands that
// over: however long the page, one message. It waits while the tool has not taken the pages
// before; false once the tool has gone.
bool sendFonts(int connection, const std::vector<ProcessContract::FontSubstitution>& fonts);
bool sendCount(int connection, int pages);
bool sendPage(int connection, int pageIndex, const std::vector<unsigned char>& gif);
bool sendAnswer(int connection, const Answer& answer); // 'P', 'L', 'E' or 'W'

// The service's sign of life while it works on a document. Never blocks: a tool that does
// not read (stopped itself) cannot hold the service up.
bool sendHeartbeat(int connection);

// Whether the tool at the other end has gone (closed its end, or ended): the service then
// stops working on its document.
bool peerGone(int connection);

// Waits for the service's next word, passing over heartbeats: nullopt when the peer is
// gone, the message is malformed, or nothing at all came for silenceMs (-1: no limit),
// which sets `silent`. `heard` (when given) tells whether anything came before: while it is
// false, the first message may take TakenWithinMs; it is set once one came.
std::optional<Answer> receiveAnswer(int connection, int silenceMs, bool* silent = nullptr, bool* heard = nullptr);

} // namespace ServiceSocket
