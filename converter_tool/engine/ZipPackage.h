#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct zip;

namespace vellumengine {

// Read-only access to the entries of a zip package (libzip): what a package holds, how
// large its entries say they are, and the bytes of the entries the engine looks into.
class ZipPackage {
public:
    // The package's structure is broken: no central directory, entries pointing outside
    // the file, bad compressed data or a checksum that does not match.
    class Damaged : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // An entry inflates to more than the package declares for it, or more than the
    // reader was prepared to take.
    class TooLarge : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Entry {
        std::string name;
        std::uint64_t size = 0;           // uncompressed, as declared
        std::uint64_t compressedSize = 0; // as stored
    };

    // Reads the central directory of the file at path. Throws Damaged, or
    // std::system_error when the file cannot be read.
    explicit ZipPackage(const std::string& path);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(const std::string& name) const;
    bool contains(const std::string& name) const { return find(name) != nullptr; }

    // The uncompressed bytes of an entry, or nothing when there is no such entry. Throws
    // TooLarge when the entry declares more than maxSize bytes or inflates to more than it
    // declares, and Damaged when it cannot be read back intact.
    std::optional<std::string> read(const std::string& name, std::uint64_t maxSize) const;

    // Inflates every entry without keeping it, to prove that none holds more than it
    // declares. Throws TooLarge. An entry that is damaged otherwise (a checksum that does
    // not match, data that ends early) does not count here.
    void verifyDeclaredSizes() const;

private:
    // Streams entry index through sink(bytes, length), stopping with TooLarge past its
    // declared size.
    template <typename Sink>
    void inflate(std::size_t index, Sink sink) const;

    zip* archive_ = nullptr;
    std::vector<Entry> entries_;
};

} // namespace vellumengine
