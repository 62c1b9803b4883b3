#pragma once

#include "GifFile.h"

#include <memory>
#include <string>

class SplashBitmap;
class SplashOutputDev;

namespace vellumengine {

// LibreOffice's print output of a document (a PDF file), and its pages as pictures, read
// and rasterised with poppler.
//
// A page looks as LibreOffice prints it by default: comments are no part of the print, so
// the annotations a comment becomes (a note and the pop-up window of its text) are left
// out whatever the export wrote, and every other annotation a print shows (form fields,
// stamps, ...) is drawn. The page is rasterised on white paper with shapes and text
// anti-aliased and fonts unhinted, its media box at the resolution with every part of a
// pixel counted (an A4 page at 96 dpi is 794 x 1123), as poppler's own rasteriser
// (pdftoppm) draws it.
//
// Reading a page is not safe from two threads at once: each thread opens the print
// output itself.
class PrintedPages;

// Where one thread draws pages: the rasteriser with its fonts and its page bitmap, kept
// from page to page and from document to document (a page of the size of the one before
// takes its memory), so that a page costs its drawing and no fresh allocation. One per
// thread.
class PageCanvas {
public:
    PageCanvas();
    ~PageCanvas();
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;

private:
    friend class PrintedPages;
    std::unique_ptr<SplashOutputDev> device_;
    unsigned long long document_ = 0; // the PrintedPages it was started on last
};

class PrintedPages {
public:
    // Opens the print output at pdfPath. Throws Error (Kind::Engine) when it cannot be read.
    explicit PrintedPages(const std::string& pdfPath);
    ~PrintedPages();
    PrintedPages(const PrintedPages&) = delete;
    PrintedPages& operator=(const PrintedPages&) = delete;

    int count() const;

    struct FreeBitmap {
        void operator()(SplashBitmap* bitmap) const;
    };
    // A rasterised page: its pixels, owned by the bitmap. No pixels when the page could
    // not be drawn.
    struct Picture {
        std::unique_ptr<SplashBitmap, FreeBitmap> bitmap;
        BgraPicture pixels;
    };

    // Page pageIndex (0-based) at resolution pixels per inch.
    Picture render(int pageIndex, double resolution) const;

    // The same page drawn on `canvas`: the pixels stay the canvas's and last until it
    // draws again. No pixels when the page could not be drawn.
    BgraPicture draw(int pageIndex, double resolution, PageCanvas& canvas) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vellumengine
