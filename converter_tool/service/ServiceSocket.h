#pragma once

#include "contract/ProcessContract.h"

#include <optional>
#include <string>
#include <sys/types.h>

// The engine service's socket: a Unix-domain socket named "socket" in a folder that only
// this user can enter. The window program makes the folder (mode 0700), starts the service
// on it and names the socket to the converter tools of its run in their environment.
//
// One connection carries one document: the tool sends a request, the service prints the
// document and answers once. While it works on the document it sends a heartbeat every
// HeartbeatEveryMs; a tool that hears nothing at all for SilentAfterMs takes the service
// for gone (stopped, hung as a whole, or its connection lost) and prints on its own. Both ends trust the other only when it runs as this user
// (SO_PEERCRED); the tool also trusts the socket only in a folder of this user's with mode
// 0700, and only a socket of this user's.
namespace ServiceSocket {

// The environment variable that names the socket to the converter tool.
inline constexpr const char* EnvironmentName = ProcessContract::ServiceSocketVariable;
// The socket's name inside its folder.
inline constexpr char SocketName[] = "socket";

inline constexpr int HeartbeatEveryMs = 1000;
inline constexpr int SilentAfterMs = 5000;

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

// One request: the private folder the tool made for the document, sent as a descriptor with
// the message (the service checks that it is a folder of this user's, closed to others), the
// name of the tool's copy of the document in it, and the name the print output is to take
// in it. The service works in a folder of its own and puts the print into the tool's folder
// through that descriptor alone: once the tool's folder is gone (the tool ended), nothing
// can appear in it or anywhere else for it.
struct Request {
    int folder = -1; // received: the receiver's own descriptor, which it closes
    std::string documentName;
    std::string pdfName;
};

// Whether `name` is a plain name of a file in a folder (not empty, no "/", not "." or "..").
bool isPlainName(const std::string& name);

// One answer: printed, or the failure's kind ('L' the document cannot be loaded, 'E' the
// engine failed) and its cause.
struct Answer {
    char kind = 'P';
    std::string cause;
};

// Sends and receives one message (a datagram of the sequenced-packet socket; a request
// carries its folder's descriptor). Receiving waits at most timeoutMs (-1: no limit);
// nullopt when the peer is gone, the time is up or the message is malformed.
bool sendRequest(int connection, const Request& request);
std::optional<Request> receiveRequest(int connection, int timeoutMs);
bool sendAnswer(int connection, const Answer& answer);

// The service's sign of life while it works on a document. Never blocks: a tool that does
// not read (stopped itself) cannot hold the service up.
bool sendHeartbeat(int connection);

// Waits for the answer, passing over heartbeats: nullopt when the peer is gone, the message
// is malformed, or nothing at all came for silenceMs (-1: no limit), which sets `silent`.
std::optional<Answer> receiveAnswer(int connection, int silenceMs, bool* silent = nullptr);

} // namespace ServiceSocket
