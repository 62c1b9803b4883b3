#pragma once

// Whether a page file is whole: a GIF that ends as it should, not one cut short (a copy
// that stopped, a disk that filled) whose mark, near its start, still reads as intact.

namespace pagemark {

// Whether the file open as `fd` is a GIF whose every record ends properly, up to the
// trailer that ends the file: each extension and each image with all its data sub-blocks
// and their terminator, then the trailer, and nothing after it. The image data is walked
// block by block, never decoded. Reads from the start of the file without moving its
// offset; false when it cannot be read.
bool isWholeGif(int fd);

} // namespace pagemark
