/*
 * Wraps a libzip archive opened read-only to list a package's entries and read them back, checking
 * that each holds exactly its declared size. The constructor records every entry's name, size and
 * compressed size in index order. read and verifyDeclaredSizes both stream an entry through
 * inflate, which feeds 64 KiB chunks to a sink. inflate throws TooLarge or Damaged when the byte
 * count disagrees with the directory.
 */
#include "ZipPackage.h"

#include <zip.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

namespace vellumengine {

namespace {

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
{
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive_) {
        // Open and read failures become system errors carrying errno, with EIO when errno was left
        // at zero.
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ) {
            const int error = errno ? errno : EIO;
            throw std::system_error(error, std::generic_category(), path);
        }
        if (code == ZIP_ER_MEMORY)
            throw std::bad_alloc();
        throw Damaged("the package's table of contents is unreadable (" + describe(code) + ")");
    }
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
            // A throwing constructor runs no destructor, so the archive is discarded here.
            zip_discard(archive_);
            throw Damaged("the package's table of contents is damaged");
        }
        entries_.push_back({st.name, st.size, st.comp_size});
    }
}

ZipPackage::~ZipPackage()
{
    if (archive_)
        zip_discard(archive_);
}

const ZipPackage::Entry* ZipPackage::find(const std::string& name) const
{
    // Linear search: with repeated names, the first in index order is returned.
    for (const Entry& e : entries_)
        if (e.name == name)
            return &e;
    return nullptr;
}

template <typename Sink>
void ZipPackage::inflate(std::size_t index, Sink sink) const
{
    const Entry& entry = entries_[index];
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, index, 0));
    if (!file)
        throw Damaged("part " + entry.name + " cannot be read (" +
                      zip_error_strerror(zip_get_error(archive_)) + ")");
    std::array<char, 64 * 1024> buffer;
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            zip_error_t* error = zip_file_get_error(file.get());
            // An inconsistency error from libzip once the declared size has been reached is taken
            // as extra data, the same case as the check below.
            if (zip_error_code_zip(error) == ZIP_ER_INCONS && total >= entry.size)
                throw TooLarge("part " + entry.name + " holds more than its declared size");
            throw Damaged("part " + entry.name + " is damaged (" + zip_error_strerror(error) + ")");
        }
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        // Stops as soon as more than the declared size arrives, before the extra bytes reach the
        // sink.
        if (total > entry.size)
            throw TooLarge("part " + entry.name + " holds more than its declared size");
        sink(buffer.data(), static_cast<std::size_t>(n));
    }
    if (total != entry.size)
        throw Damaged("part " + entry.name + " is shorter than its declared size");
}

std::optional<std::string> ZipPackage::read(const std::string& name, std::uint64_t maxSize) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name != name)
            continue;
        // Checked before reserving, so at most maxSize bytes are allocated up front.
        if (entries_[i].size > maxSize)
            throw TooLarge("part " + name + " is larger than " + std::to_string(maxSize) + " bytes");
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(entries_[i].size));
        inflate(i, [&bytes](const char* data, std::size_t length) { bytes.append(data, length); });
        return bytes;
    }
    return std::nullopt;
}

void ZipPackage::verifyDeclaredSizes() const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        try {
            // The sink discards the bytes, so each entry is decompressed in full only to run the
            // size checks of inflate.
            inflate(i, [](const char*, std::size_t) {});
        } catch (const Damaged&) {
            // Not a question of size: LibreOffice judges (and often repairs) damage itself.
        }
    }
}

} // namespace vellumengine
