#pragma once

#include "pagemark/PageMark.h"

#include <functional>
#include <string>

namespace vellumengine {

// A picture in memory: rows of 4-byte pixels in the order blue, green, red, alpha.
struct BgraPicture {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
};

// Reduces the picture to an adaptive palette of at most 256 colours and writes it as a
// GIF89a file. The file is written under a temporary name beside fileName and renamed
// into place when complete, replacing an existing file. Throws Error (Kind::Write).
// With a mark, the file carries it (see PageMark) before its image.
// When mayPlace is given, it is asked right before the rename; when it says no, the
// temporary file goes and fileName is left as it was.
void writeGif(const BgraPicture& picture, const std::string& fileName, const pagemark::PageMark* mark = nullptr,
              const std::function<bool()>& mayPlace = {});

} // namespace vellumengine
