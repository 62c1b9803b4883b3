#pragma once

#include "DocumentPages.h"
#include "pagemark/PageMark.h"

#include <cstddef>
#include <memory>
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

// Reduces the picture to an adaptive palette of at most 256 colours and writes it as a
// GIF89a file: page `page` of `pages`, into its staged file (see DocumentPages). With a mark,
// the file carries it (see PageMark) before its image. Throws Error (Kind::Write) naming the
// page's path.
void writeGif(const BgraPicture& picture, DocumentPages& pages, std::size_t page,
              const pagemark::PageMark* mark = nullptr);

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
