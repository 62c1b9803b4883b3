/*
 * Opens a zip package read-only with libzip, records each entry's name, declared sizes and method
 * once in the constructor, and answers lookups from that list. Reading streams an entry in 64 KiB
 * chunks through the private inflate template. That template counts the bytes, stops past a
 * caller's limit and sorts libzip's errors into an Inflated outcome. read keeps the bytes and
 * turns every outcome but Intact into TooLarge or Damaged, while inflateToEnd only counts them.
 */
#include "ZipPackage.h"

#include <zip.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

namespace vellumengine {

namespace {

// Turns a libzip error code into libzip's own message text, for Damaged messages.
std::string describe(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

ZipPackage::ZipPackage(const std::string& path)
    : path_(path)
{
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive_) {
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ) {
            // errno may be zero here, so EIO is used and the system_error never carries code 0.
            const int error = errno ? errno : EIO;
            throw std::system_error(error, std::generic_category(), path);
        }
        if (code == ZIP_ER_MEMORY)
            throw std::bad_alloc();
        throw Damaged("the package's table of contents is unreadable (" + describe(code) + ")");
    }
    // An entry that libzip cannot describe by name, both sizes and method makes the whole package
    // Damaged, so every Entry has all four fields.
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE) ||
            !(st.valid & ZIP_STAT_COMP_METHOD)) {
            // A constructor that throws never runs the destructor, so the open archive is released
            // here before throwing.
            zip_discard(archive_);
            throw Damaged("the package's table of contents is damaged");
        }
        entries_.push_back({st.name, st.size, st.comp_size, st.comp_method});
    }
}

ZipPackage::~ZipPackage()
{
    if (archive_)
        zip_discard(archive_);
}

const ZipPackage::Entry* ZipPackage::find(const std::string& name) const
{
    for (const Entry& e : entries_)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool ZipPackage::Entry::sizeCanBeTrue() const
{
    // Deflate's densest code gives 258 bytes for two bits.
    constexpr std::uint64_t kMostDeflated = 1032;
    if (method == ZIP_CM_STORE)
        return size <= compressedSize;
    if (method == ZIP_CM_DEFLATE)
        return compressedSize >= size / kMostDeflated;
    return true;
}

template <typename Sink>
ZipPackage::Inflated ZipPackage::inflate(std::size_t index, std::uint64_t limit, Sink sink) const
{
    using Outcome = Inflated::Outcome;
    const Entry& entry = entries_[index];
    const std::string part = "part " + entry.name;
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, index, 0));
    if (!file) {
        zip_error_t* error = zip_get_error(archive_);
        switch (zip_error_code_zip(error)) {
        case ZIP_ER_MEMORY:
            throw std::bad_alloc();
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
            return {Outcome::DoesNotUnpack, 0, part + " does not unpack (" + zip_error_strerror(error) + ")"};
        default: // its local header is not where the table of contents says, or not whole
            return {Outcome::DoesNotUnpack, 0, part + " is not where the package's table of contents places it"};
        }
    }
    std::array<char, 64 * 1024> buffer;
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            // libzip checks the checksum, then the size, once the data has ended.
            zip_error_t* error = zip_file_get_error(file.get());
            const int code = zip_error_code_zip(error);
            if (code == ZIP_ER_CRC)
                return {Outcome::FailsChecksum, total, part + " fails its checksum"};
            if (code == ZIP_ER_MEMORY)
                throw std::bad_alloc();
            if (code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA)
                return {Outcome::DoesNotUnpack, total, part + " does not unpack (its compressed data is invalid)"};
            if (code == ZIP_ER_INVAL || code == ZIP_ER_SEEK || code == ZIP_ER_NOZIP)
                return {Outcome::DoesNotUnpack, total, part + " is not where the package's table of contents places it"};
            // ZIP_ER_INCONS at a byte count other than the declared size means the data ended at
            // another length; the break leads to the comparison below, where Longer or Shorter
            // says which. Any other error, or INCONS at exactly the declared size, does not
            // unpack.
            if (code != ZIP_ER_INCONS || total == entry.size)
                return {Outcome::DoesNotUnpack, total, part + " does not unpack (" + zip_error_strerror(error) + ")"};
            break; // a size other than the declared one, told below
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        // The limit is checked before the sink sees the chunk, so the sink never gets more than
        // limit bytes; size still counts the chunk that crossed it, e.g. limit 100 and a first
        // chunk of 65536 bytes give BeyondLimit with size 65536.
        if (total > limit)
            return {Outcome::BeyondLimit, total, {}};
        sink(buffer.data(), static_cast<std::size_t>(n));
    }
    if (total > entry.size)
        return {Outcome::Longer, total, part + " is longer than its declared size"};
    if (total < entry.size)
        return {Outcome::Shorter, total, part + " is shorter than its declared size"};
    return {Outcome::Intact, total, {}};
}

std::optional<std::string> ZipPackage::read(const std::string& name, std::uint64_t maxSize) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name != name)
            continue;
        // The declared size is refused before any inflating and also bounds the reserve; a
        // declared size that lies is caught by the limit given to inflate.
        if (entries_[i].size > maxSize)
            throw TooLarge("part " + name + " is larger than " + std::to_string(maxSize) + " bytes");
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(entries_[i].size));
        const Inflated inflated =
            inflate(i, maxSize, [&bytes](const char* data, std::size_t length) { bytes.append(data, length); });
        if (inflated.outcome == Inflated::Outcome::BeyondLimit)
            throw TooLarge("part " + name + " is larger than " + std::to_string(maxSize) + " bytes");
        if (inflated.outcome != Inflated::Outcome::Intact)
            throw Damaged(inflated.found);
        return bytes;
    }
    return std::nullopt;
}

bool ZipPackage::localHeadersAgree() const
{
    int code = 0;
    zip_t* checked = zip_open(path_.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!checked)
        return code != ZIP_ER_INCONS && code != ZIP_ER_NOZIP;
    zip_discard(checked);
    return true;
}

ZipPackage::Inflated ZipPackage::inflateToEnd(std::size_t index, std::uint64_t limit) const
{
    return inflate(index, limit, [](const char*, std::size_t) {});
}

} // namespace vellumengine
