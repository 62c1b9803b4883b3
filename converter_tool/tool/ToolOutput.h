#pragma once

#include <string>

// The converter tool's own voice. Standard output carries only the usage line; the error
// stream carries one diagnostic line. LibreOffice and the libraries under it print
// freely on both, so once silence() has run, both go to /dev/null and the diagnostic
// goes to a copy of the original error stream.
namespace ToolOutput {

void printUsage();

// Sends descriptors 1 and 2 to /dev/null, keeping the original error stream for
// diagnostic().
void silence();

// Writes "Vellumcast.exe: <document>: <cause>" as one line (line breaks in the cause
// become blanks). Safe to call from any thread.
void diagnostic(const std::string& document, const std::string& cause);

// Writes `text` as one line on the error stream (line breaks become blanks).
void line(const std::string& text);

} // namespace ToolOutput
