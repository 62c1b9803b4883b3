#pragma once

#include <string>

namespace vellumengine {

// The limits this process runs under (and the processes it starts inherit) that keep
// LibreOffice from starting or running, each named with the shell's ulimit option that sets
// it ("the address space is limited to 512 MiB (ulimit -v)"): first those that leave less
// than LibreOffice takes to start (see tooLittleToStart), then any limit on the address
// space or the data segment. Empty when none is set.
std::string limitsInTheWay();

// Whether this process has too little left to start LibreOffice in it: less address space
// or data segment than LibreOffice 7.4 maps as it starts, or fewer files left to open than
// it keeps open. LibreOffice does not fail cleanly then: it crashes, or ends the process.
bool tooLittleToStart();

// Why LibreOffice could not start in this process, as a cause the user can act on: with
// its program there (programDir/soffice.bin), the limits in the way; without it, that it is
// not installed.
std::string whyLibreOfficeCannotStart(const std::string& programDir);

} // namespace vellumengine
