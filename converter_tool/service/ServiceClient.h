#pragma once

#include <functional>

// The converter tool's side of the engine service. When the window program runs the tool,
// it names the socket of its run's engine service in the environment; the tool then hands
// the print step of its document to that service (which keeps LibreOffice warm) and does
// the rest itself. Without a service, or with one it may not trust, the tool prints in
// its own process.
namespace ServiceClient {

// Connects to the service the environment names, when the checks of ServiceSocket pass,
// and from then on prints through it (vellumengine::printWith). False when there is none.
//
// Once the document has been handed over, a service that goes away without an answer has
// crashed on it: the tool then runs cleanUp and ends as a crashed tool does, by a signal,
// after making sure that the service has gone (the window starts a fresh one for the next
// document).
bool useFromEnvironment(std::function<void()> cleanUp);

// For the watchdog: ends the service this tool is using (its process id comes from the
// socket's peer credentials) and waits a few seconds at most until it has gone. Nothing
// when there is no service. Safe from any thread.
void endService();

} // namespace ServiceClient
