#pragma once

#include <array>
#include <cstddef>

namespace pagemark {

// SHA-256 of `size` bytes (FIPS 180-4). Small and dependency-free: the converter tool's
// engine and the window program both compute it.
std::array<unsigned char, 32> sha256(const void* data, std::size_t size);

} // namespace pagemark
