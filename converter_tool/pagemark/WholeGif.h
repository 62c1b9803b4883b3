#pragma once

// Whether a page file is whole: a GIF that ends as it should, not one cut short (a copy
// that stopped, a disk that filled) whose mark, near its start, still reads as intact. And
// what a page shows: its size in pixels and whether it is one colour only.

#include <optional>

namespace pagemark {

// Whether the file open as `fd` is a GIF whose every record ends properly, up to the
// trailer that ends the file: each extension and each image with all its data sub-blocks
// and their terminator, then the trailer, and nothing after it. The image data is walked
// block by block, never decoded. Reads from the start of the file without moving its
// offset; false when it cannot be read.
bool isWholeGif(int fd);

// What a page picture shows.
struct GifPicture {
    int width = 0; // the picture's size in pixels (the GIF's logical screen)
    int height = 0;
    // Every pixel shows the same colour: the colour each image's palette gives its pixels
    // (a transparent pixel, and the screen outside the images, show the background colour).
    bool oneColour = false;
};

// Reads the GIF open as `fd` from its start, with giflib, without moving the file's offset:
// its size, and its images decoded up to the second colour they show (a page of text ends
// at its first line of text; a blank page is read to its end). Nothing when it is no GIF or
// ends before the answer is known.
std::optional<GifPicture> readPicture(int fd);

} // namespace pagemark
