#pragma once

#include <array>
#include <cstddef>

namespace pagemark {

// SHA-256 of `size` bytes, by GLib's checksums (GChecksum), which every program that
// reads or writes a page mark loads already: Qt's event loop and libgsf both use GLib.
std::array<unsigned char, 32> sha256(const void* data, std::size_t size);

} // namespace pagemark
