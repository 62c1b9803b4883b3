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
    // the file, bad compressed data or a checksum that does not match. what() says what
    // was found.
    class Damaged : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // An entry holds more than the reader was prepared to take.
    class TooLarge : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Entry {
        std::string name;
        std::uint64_t size = 0;           // uncompressed, as declared
        std::uint64_t compressedSize = 0; // as stored
        std::int32_t method = 0;          // how it is stored (libzip's ZIP_CM_*)

        // Whether the declared size can be true: stored bytes unpack to themselves, and
        // deflated ones to at most 1032 times as many (a code of two bits for every 258
        // bytes repeated); other methods are taken at their word.
        bool sizeCanBeTrue() const;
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
    // TooLarge when the entry declares or holds more than maxSize bytes, and Damaged when
    // it cannot be read back intact (as Inflated says).
    std::optional<std::string> read(const std::string& name, std::uint64_t maxSize) const;

    // How inflating an entry to the end of its data went.
    struct Inflated {
        enum class Outcome {
            Intact,
            Longer,        // its data holds more than it declares (the checksum holds)
            Shorter,       // its data ends before its declared size (the checksum holds)
            FailsChecksum, // what it holds is not what was packed
            DoesNotUnpack, // its data cannot be inflated, or cannot be found
            BeyondLimit,   // it went on past the limit it was given
        };
        Outcome outcome = Outcome::Intact;
        std::uint64_t size = 0; // the bytes it gave
        std::string found;      // what was found, naming the part; empty for Intact and BeyondLimit
    };

    // Inflates entry index to the end of its data without keeping the bytes, on past its
    // declared size when the data goes on, but never past limit bytes.
    Inflated inflateToEnd(std::size_t index, std::uint64_t limit) const;

    // Whether every entry's own (local) header agrees with the table of contents (name,
    // sizes, checksum, method) and lies before it. Many a writer's packages disagree in
    // some detail that readers pass over: this is a clue, not a verdict.
    bool localHeadersAgree() const;

private:
    // Streams entry index through sink(bytes, length) as inflateToEnd describes it.
    template <typename Sink>
    Inflated inflate(std::size_t index, std::uint64_t limit, Sink sink) const;

    std::string path_;
    zip* archive_ = nullptr;
    std::vector<Entry> entries_;
};

} // namespace vellumengine
