#pragma once

// The mark every GIF of the converter tool carries: which document it was made from, and
// which of its pages it is. It lets the programs that start the tool tell their own pictures
// from anything else at an output name: an earlier conversion's stale page may go, a user's
// own picture of the same name never; and a page already made from the document as it is
// now need not be made again.
//
// The mark is a GIF89a application extension (identifier "VELLUMCA", authentication code
// "ST1"), written before the image; viewers skip it. It holds no readable path, since
// pictures get shared: the source is named by a digest of its absolute path.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pagemark {

using Digest = std::array<unsigned char, 32>;

struct PageMark {
    std::uint32_t page = 0;  // 1-based
    std::uint32_t pages = 0; // the document's page count
    Digest sourceDigest{};   // digestOfPath() of the source's absolute, resolved path
    std::uint64_t sourceSize = 0;
    std::int64_t sourceModifiedNs = 0; // nanoseconds since the epoch

    friend bool operator==(const PageMark&, const PageMark&) = default;
};

// The digest that names a source document in the mark: SHA-256 over a fixed prefix and the
// bytes of its absolute path with every link resolved (realpath), so that any spelling of
// the same file gives the same digest.
Digest digestOfPath(const std::string& resolvedPath);

// The application extension's identifier and authentication code (11 bytes), and the data
// that follows it in one sub-block, as a GIF writer puts them into the file.
std::string identifier();
std::string payload(const PageMark& mark);

// The whole extension as it stands in the file: introducer, label, both sub-blocks and the
// terminator.
std::string extensionBlock(const PageMark& mark);

// The mark of a GIF whose first bytes are `bytes` (the mark comes before the image data,
// so the first few kilobytes hold it); nothing when they are not a GIF or carry no mark.
std::optional<PageMark> parse(const unsigned char* bytes, std::size_t size);

// The mark of the GIF open as `fd`, read from its start without moving its offset. Nothing
// when it is not a GIF, carries no mark or cannot be read.
std::optional<PageMark> readFrom(int fd);

// How many leading bytes of a file readFrom() looks at.
inline constexpr std::size_t LeadingBytes = 4096;

} // namespace pagemark
