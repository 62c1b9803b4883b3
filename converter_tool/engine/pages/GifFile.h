#pragma once

#include "DocumentPages.h"
#include "pagemark/PageMark.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumengine {

// A picture in memory: rows of 4-byte pixels in the order blue, green, red, alpha.
struct BgraPicture {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
};

// Makes pictures into GIF89a files in memory, one after the other, keeping its buffers (the
// palette's indices, the colours handed to the palette search, the file) from picture to
// picture. One per thread.
class GifEncoder {
public:
    GifEncoder();
    ~GifEncoder();
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    // Why a picture could not be made into a GIF: one line, without a file name.
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // The picture reduced to a palette of at most 256 colours (every colour kept when it has
    // no more; an adaptive palette otherwise), as a GIF89a file carrying the mark (when
    // given) before its image. The bytes stay the encoder's until it encodes again. Throws
    // Failure.
    const std::vector<unsigned char>& encode(const BgraPicture& picture, const pagemark::PageMark* mark = nullptr);
    // The same into `file` (emptied first; its memory is kept).
    void encode(const BgraPicture& picture, const pagemark::PageMark* mark, std::vector<unsigned char>& file);

private:
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
};

// Writes all of `bytes` to fd; false (errno set) when it cannot.
bool writeAll(int fd, const unsigned char* bytes, std::size_t size);

// Reduces the picture to an adaptive palette of at most 256 colours and writes it as a
// GIF89a file: page `page` of `pages`, into its staged file (see DocumentPages). With a mark,
// the file carries it (see PageMark) before its image. Throws Error (Kind::Write) naming the
// page's path.
void writeGif(const BgraPicture& picture, DocumentPages& pages, std::size_t page,
              const pagemark::PageMark* mark = nullptr);

// A page made already (GifEncoder) into its staged file. Throws Error (Kind::Write) naming
// the page's path.
void writePage(const std::vector<unsigned char>& gif, DocumentPages& pages, std::size_t page);

// The picture alone into fileName, as the only page of a document: a file at the name is
// replaced once the picture is complete, and only as DocumentPages allows. Throws Error
// (Kind::Write).
void writeGif(const BgraPicture& picture, const std::string& fileName, const pagemark::PageMark* mark = nullptr);

// The pages of one document for fileNames (all in one folder), made ready by DocumentPages;
// and putting them in place. Both throw Error (Kind::Write).
std::unique_ptr<DocumentPages> preparePages(const std::vector<std::string>& fileNames,
                                            const DocumentPages::Owner& owner);
void placePages(DocumentPages& pages);

} // namespace vellumengine
