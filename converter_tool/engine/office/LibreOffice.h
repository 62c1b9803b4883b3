#pragma once

#include "OfficeInternals.h"

#include <string>

namespace vellumengine {

// The one LibreOffice instance of the process, started on first use with a private
// profile (see OfficeProfile). LibreOffice can be started only once per process.
// Starting it sets the process's PATH to an empty private folder: LibreOffice is to
// start no other program.

// Loads the word-processing document at documentPath and writes LibreOffice's print
// output of it (all pages, as a PDF) to pdfPath. Without eastAsianText, LibreOffice starts
// without the Chinese, Japanese and Korean fonts (see FontSelection), which it then does
// not need. Throws Error: Kind::Load when the document cannot be opened, is
// password-protected or is not a text document; Kind::Engine when LibreOffice cannot be
// started or cannot write the print output.
void printToPdf(const std::string& documentPath, const std::string& pdfPath, bool eastAsianText);

// The cause printToPdf gives (Kind::Load) when LibreOffice cannot open the document (followed
// by the limits this process runs under, when there are any).
inline constexpr const char* kCannotOpen = "LibreOffice cannot open it (damaged or unsupported content)";

// LibreOffice is started through LibreOfficeKit and prints every document as its own
// converter does, in this process (see DesktopRoute): documents with comments and with
// tracked changes alike. A LibreOffice without what that needs (another version) prints
// with LibreOfficeKit's documentLoad instead; a document the kit refuses (in LibreOffice
// 7.4 every one with comments) is then handed to LibreOffice's own converter in a child
// process (see OfficeConverter), and from then on the converter serves every document of
// the process, except in an engine service (below).

// Starts LibreOffice now with every font, unless it has started already, for an engine
// service. Without the converter's way in this process, a service hands the documents the
// kit is known to refuse (those with comments), and those whose pages depend on what the
// process has seen before (tracked changes), straight to the converter, so that its kit
// stays warm for the next document. Throws Error (Kind::Engine) when it cannot be started.
void startServing();

// Closes the document a service printed last with LibreOfficeKit's documentLoad. Closing
// takes LibreOffice a few milliseconds, which a service spends after it has answered. (The
// converter's way closes each document as it prints it.)
void closePrintedDocument();

// For tests: how LibreOffice's internals are found when LibreOffice starts (by default in
// the libraries of the LibreOffice started), to see the engine without them.
void lookUpOfficeInternalsWith(SymbolLookup lookup);

// Whether LibreOfficeKit runs in this process and can take the next document: not when
// it has registered fonts that a document embeds, which it keeps for the rest of the
// process (an engine service then starts afresh).
bool libreOfficeWarm();

// Ends LibreOffice, letting it store its profile, and removes the temporary folder it
// leaves behind. Nothing can be printed afterwards.
void shutdownLibreOffice();

// Kills LibreOffice's converter if one is running, for a process that must end at once.
void abandonLibreOffice();

} // namespace vellumengine
