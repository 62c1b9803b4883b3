#pragma once

#include "PrintedPages.h"
#include "pagemark/PageMark.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumengine {

// Every page of a print made into a GIF in memory: drawn (PrintedPages), reduced to a
// palette and encoded (GifEncoder), each carrying its mark. The same few steps whichever
// process makes them (the converter tool alone, or the engine service), so a page is the
// same bytes either way.
//
// Pages are made on the processor's cores: the calling thread and a pool of threads that
// lives as long as the process, each with a canvas and an encoder of its own that it keeps
// from page to page and from document to document. Each thread reads the print itself
// (poppler's documents are not shared between threads). The pages reach the caller in page
// order, on the calling thread, as soon as each one and those before it are made; a few
// pages at most wait made ahead of the one due.
class PageMaker {
public:
    // A page that could not be made: which (0-based), and why, in one line without a file
    // name ("page 3 cannot be rasterised", "cannot reduce the page to a palette").
    struct Failure : std::runtime_error {
        Failure(int pageIndex, const std::string& cause)
            : std::runtime_error(cause)
            , page(pageIndex)
        {
        }
        int page;
    };

    // For the print at pdfPath, already open as `pages` (the calling thread's).
    PageMaker(const std::string& pdfPath, const PrintedPages& pages, double resolution);

    // Makes pages 0 .. count - 1, page k carrying markOf(k), on `threads` threads (0: one per
    // usable core), and hands each to take(k, gif) in page order. take returning false stops the making (no page after it is handed
    // over). Throws Failure for the first page that cannot be made (every page before it has
    // been handed over), and rethrows what take throws; either way nothing is being made any
    // more when it returns or throws.
    void make(int count, const std::function<pagemark::PageMark(int)>& markOf,
              const std::function<bool(int, const std::vector<unsigned char>&)>& take, int threads = 0) const;

private:
    std::string pdfPath_;
    const PrintedPages& pages_;
    double resolution_;
};

} // namespace vellumengine
