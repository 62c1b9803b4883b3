#pragma once

#include "contract/ProcessContract.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vellumengine {
class SourceDocument;
}

// A client of the engine service: hands it one document (open for reading), and puts the
// pages that come back in place as DocumentPages does. The converter tool is one (when the
// window program or the batch command names the service's socket in its environment), the
// batch command's jobs are others (they hand their documents to their service directly).
// Whoever gets no service, or one it may not trust, converts the document without it.
//
// One object serves one document on one connection.
class ServiceClient {
public:
    // Why the service could not convert the document, as the engine would say it.
    struct Failure {
        enum class Kind { Load, Write, Engine };
        Kind kind;
        std::string cause;
    };

    // Connects to the service listening at socketPath, when the checks of ServiceSocket
    // pass. Null when there is none, or none to trust.
    static std::unique_ptr<ServiceClient> connect(const std::string& socketPath);
    // The same for the socket the environment names.
    static std::unique_ptr<ServiceClient> fromEnvironment();

    ~ServiceClient();
    ServiceClient(const ServiceClient&) = delete;
    ServiceClient& operator=(const ServiceClient&) = delete;

    enum class Served {
        Done,  // the pages are in place
        Alone, // the caller must convert the document itself
        Ended, // endService() or hangUp() ended the conversion: nothing changed
    };

    // Converts `source` through the service: once it is printed, namesFor(page count) gives
    // the pages' file names (all in one folder), and the pages come in one by one into their
    // staging folder and are put in place all at once (Done). `pageThreads` asks the service
    // to make pages on that many threads (0: on every core it may use); `requireFonts` has it
    // fail a document whose missing fonts' stand-ins may move lines. Alone when the service
    // went away (its connection lost: it crashed or was killed) or fell silent (no heartbeat
    // for ServiceSocket::SilentAfterMs: stopped or hung as a whole) before it finished, and
    // when it was never reached; a silent one is ended first (its owner starts a fresh one),
    // and whatever pages came are dropped. Throws Failure, with the output folder as it was.
    // Once only.
    Served convert(const vellumengine::SourceDocument& source,
                   const std::function<std::vector<std::string>(int pages)>& namesFor, int pageThreads = 0,
                   bool requireFonts = false);

    // Once convert() is Done: the fonts the document asks for that the system lacks, with
    // what the print has in their place.
    const std::vector<ProcessContract::FontSubstitution>& fonts() const { return fonts_; }

    // For a time limit: ends the service (its process id comes from the socket's peer
    // credentials) and waits a few seconds at most until it has gone, so that it writes
    // nothing more; convert() then ends with Ended. Safe from any thread, also after convert().
    void endService();

    // For a stop: the conversion ends at once with Ended and nothing changed (unless its pages
    // were already being put in place: then Done). The service hears of it (the connection
    // closes) and stops working on the document. Safe from any thread.
    void hangUp();

private:
    ServiceClient(int connection, int pidfd);
    void letGo(bool kill);

    int connection_;
    std::atomic<int> pidfd_;
    std::atomic<bool> ended_{false};
    std::vector<ProcessContract::FontSubstitution> fonts_;
};
