#pragma once

// The converter tool's side of the engine service. When the window program runs the tool,
// it names the socket of its run's engine service in the environment; the tool then hands
// the print step of its document to that service (which keeps LibreOffice warm), with its
// private folder for the document open, into which the service puts the print, and does the
// rest itself. Without a service, or with one it may not trust, the tool prints in
// its own process.
namespace ServiceClient {

// Connects to the service the environment names, when the checks of ServiceSocket pass,
// and from then on prints through it (vellumengine::printWith). False when there is none.
//
// Once the document has been handed over, a service that goes away without an answer
// (its connection lost: it crashed or was killed) or falls silent (no heartbeat for
// ServiceSocket::SilentAfterMs: stopped or hung as a whole) is used no more: a silent one
// is ended first (the window starts a fresh one for its next document), whatever it
// printed is dropped, and the tool prints the document itself.
bool useFromEnvironment();

// For the watchdog: ends the service this tool is using (its process id comes from the
// socket's peer credentials) and waits a few seconds at most until it has gone. Nothing
// when there is no service, or when the tool has stopped using it. Safe from any thread.
void endService();

} // namespace ServiceClient
