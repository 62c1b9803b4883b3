#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vellumengine {
class SourceDocument;
}

// The converter tool's side of the engine service. When the window program or the batch
// command runs the tool, it names the socket of its run's engine service in the
// environment; the tool then hands its document (open for reading) to that service, which
// keeps LibreOffice warm, prints it and makes its pages, and the tool puts the pages in
// place as DocumentPages does. Without a service, or with one it may not trust, the tool
// converts the document in its own process.
namespace ServiceClient {

// Connects to the service the environment names, when the checks of ServiceSocket pass.
// False when there is none.
bool useFromEnvironment();

// Why the service could not convert the document, as the engine would say it.
struct Failure {
    enum class Kind { Load, Write, Engine };
    Kind kind;
    std::string cause;
};

// Converts `source` through the service: once it is printed, namesFor(page count) gives
// the pages' file names (all in one folder), and the pages come in one by one into their
// staging folder and are put in place all at once. True when they are in place; false when
// this process must convert the document itself: there was no service, or the service went
// away (its connection lost: it crashed or was killed) or fell silent (no heartbeat for
// ServiceSocket::SilentAfterMs: stopped or hung as a whole) before it finished. A silent one
// is ended first (the window starts a fresh one for its next document), and whatever pages
// came are dropped. Throws Failure, with the output folder as it was.
bool convert(const vellumengine::SourceDocument& source,
             const std::function<std::vector<std::string>(int pages)>& namesFor);

// For the watchdog: ends the service this tool is using (its process id comes from the
// socket's peer credentials) and waits a few seconds at most until it has gone. Nothing
// when there is no service, or when the tool has stopped using it. Safe from any thread.
void endService();

} // namespace ServiceClient
