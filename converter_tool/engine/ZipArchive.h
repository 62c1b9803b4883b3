#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumengine {

// Read-only access to the entries of a zip package, enough to tell what a package holds:
// its central directory, and the bytes of a few small entries (checked against their CRC).
class ZipArchive {
public:
    // The package's structure is broken: no central directory, entries pointing outside
    // the file, bad compressed data or a checksum that does not match.
    class Damaged : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Reads the central directory of the file at path. Throws Damaged, or
    // std::system_error when the file cannot be read.
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool contains(const std::string& name) const { return entries_.count(name) != 0; }

    // The names of all entries, in name order.
    std::vector<std::string> names() const;

    // The uncompressed bytes of an entry, or nothing when there is no such entry.
    // Throws Damaged when the entry cannot be read back intact or is larger than maxSize.
    std::optional<std::string> read(const std::string& name, std::size_t maxSize) const;

private:
    struct Entry {
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t localHeaderOffset = 0;
    };

    std::string readAt(std::uint64_t offset, std::size_t length) const;

    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::map<std::string, Entry> entries_;
};

} // namespace vellumengine
