#pragma once

#include <set>
#include <stdexcept>
#include <string>

namespace vellumengine {

// The names of the streams and storages at the top of a compound file (the container of
// the legacy binary Office formats and of password-encrypted Office packages), read with
// libgsf.
// Throws std::runtime_error when the container's structure is broken.
std::set<std::string> compoundFileEntryNames(const std::string& path);

} // namespace vellumengine
