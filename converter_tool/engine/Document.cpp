#include "VellumEngine.h"

#include "DocumentFormat.h"
#include "EastAsianText.h"
#include "GifFile.h"
#include "LibreOffice.h"
#include "PrintedPages.h"
#include "PrivateFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sched.h>
#include <sys/stat.h>
#include <mutex>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace vellumengine {

namespace {

// Makes the private copy that LibreOffice works on, so that the user's file is never
// opened for writing and no lock file appears beside it.
std::string privateCopy(const std::string& path, const PrivateFolder& folder, struct stat& st)
{
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw Error(Error::Kind::Load, "file not found");
        throw Error(Error::Kind::Load, std::string("cannot read the file: ") + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode))
        throw Error(Error::Kind::Load, "is a folder, not a document");
    if (!S_ISREG(st.st_mode))
        throw Error(Error::Kind::Load, "not a regular file");

    const std::string copy = folder.file("source");
    std::error_code ec;
    fs::copy_file(path, copy, ec);
    if (ec)
        throw Error(Error::Kind::Load, "cannot read the file: " + ec.message());
    // The copy takes the document's permission bits; it is closed to others, as everything
    // of the run is.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, ec);
    return copy;
}

// What the pages' marks say of the source as it was copied: its resolved path's digest,
// its size and modification time.
pagemark::PageMark sourceMark(const std::string& path, const struct stat& st)
{
    pagemark::PageMark mark;
    char* resolved = ::realpath(path.c_str(), nullptr);
    mark.sourceDigest = pagemark::digestOfPath(resolved ? resolved : path);
    std::free(resolved);
    mark.sourceSize = static_cast<std::uint64_t>(st.st_size);
    mark.sourceModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return mark;
}

Printer& printer()
{
    static Printer p;
    return p;
}

// The processor cores this process may run on.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Renders one page of `pages` into page `slot` of `out` (see Document::saveToGifs).
void renderToGif(const PrintedPages& pages, int pageIndex, DocumentPages& out, std::size_t slot,
                 const ImageOptions& options, const pagemark::PageMark& mark)
{
    const PrintedPages::Picture page = pages.render(pageIndex, options.resolution);
    if (!page.pixels.pixels)
        throw Error(Error::Kind::Write, "cannot write " + out.pathOf(slot) + ": page " +
                                            std::to_string(pageIndex + 1) + " cannot be rasterised");
    writeGif(page.pixels, out, slot, &mark);
}

} // namespace

struct Document::Impl {
    PrivateFolder folder{"vellumcast-document"};
    std::unique_ptr<PrintedPages> pages;
    dev_t sourceDevice = 0;
    ino_t sourceInode = 0;
    // What every page's mark says of the source; the page numbers are filled in per page.
    pagemark::PageMark source;

    pagemark::PageMark markOf(int pageIndex, int pages) const
    {
        pagemark::PageMark mark = source;
        mark.page = static_cast<std::uint32_t>(pageIndex + 1);
        mark.pages = static_cast<std::uint32_t>(pages);
        return mark;
    }

    // Who the pages belong to: no page replaces the source document itself, nor a page
    // made from another document.
    DocumentPages::Owner owner() const
    {
        return {source.sourceDigest, std::pair{sourceDevice, sourceInode}};
    }
};

Document::Document(const std::string& path)
    : impl_(std::make_unique<Impl>())
{
    struct stat source {};
    const std::string copy = privateCopy(path, impl_->folder, source);
    impl_->sourceDevice = source.st_dev;
    impl_->sourceInode = source.st_ino;
    impl_->source = sourceMark(path, source);
    const Identified identified = identifyDocument(copy);
    const DocumentFormat format = identified.format;
    const std::string named = copy + extensionFor(format);
    fs::rename(copy, named);

    const std::string pdf = impl_->folder.file("print.pdf");
    try {
        if (!printer() || !printer()(named, pdf)) // an engine service may print for this process
            printToPdf(named, pdf, mayNeedEastAsianFonts(named, format));
    } catch (const Error& e) {
        // LibreOffice may get past damage in a package; when it does not, the damage says why.
        if (e.kind() == Error::Kind::Load && std::string_view(e.what()).starts_with(kCannotOpen) &&
            !identified.damage.empty())
            throw Error(Error::Kind::Load, "damaged document: " + identified.damage);
        throw;
    }
    fs::remove(named);

    impl_->pages = std::make_unique<PrintedPages>(pdf);
}

Document::~Document() = default;

int Document::pageCount() const
{
    return impl_->pages->count();
}

void Document::saveToGif(int pageIndex, const std::string& fileName, const ImageOptions& options) const
{
    checkPage(pageIndex, fileName);
    const std::unique_ptr<DocumentPages> out = preparePages({fileName}, impl_->owner());
    renderToGif(*impl_->pages, pageIndex, *out, 0, options, impl_->markOf(pageIndex, pageCount()));
    placePages(*out);
}

void Document::checkPage(int pageIndex, const std::string& fileName) const
{
    if (pageIndex < 0 || pageIndex >= pageCount())
        throw Error(Error::Kind::Write, "cannot write " + fileName + ": the document has no page " +
                                            std::to_string(pageIndex + 1));
}

void Document::saveToGifs(const std::vector<std::string>& fileNames, const ImageOptions& options) const
{
    const int count = static_cast<int>(fileNames.size());
    for (int i = 0; i < count; ++i)
        checkPage(i, fileNames[static_cast<std::size_t>(i)]);
    // Every name is checked before any page is rendered.
    const std::unique_ptr<DocumentPages> out = preparePages(fileNames, impl_->owner());

    // poppler's documents are not shared between threads: every worker but the first
    // reads the print output afresh. After a failure no page is started; the earliest
    // failed page's error is the one reported.
    const std::string pdf = impl_->folder.file("print.pdf");
    std::atomic<int> nextPage{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    int failedPage = count;
    std::exception_ptr error;
    const auto work = [&](const PrintedPages& pages) {
        for (int i = nextPage++; i < count && !failed; i = nextPage++) {
            try {
                renderToGif(pages, i, *out, static_cast<std::size_t>(i), options, impl_->markOf(i, pageCount()));
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (i < failedPage) {
                    failedPage = i;
                    error = std::current_exception();
                }
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    const int workers = std::min(count, usableCores());
    for (int w = 1; w < workers; ++w) {
        try {
            threads.emplace_back([&] {
                try {
                    const PrintedPages own(pdf);
                    work(own);
                } catch (const std::exception&) {
                    // the other workers take its pages
                }
            });
        } catch (const std::system_error&) {
            break; // fewer workers
        }
    }
    work(*impl_->pages);
    for (std::thread& t : threads)
        t.join();
    if (error)
        std::rethrow_exception(error); // the staged pages go with `out`
    placePages(*out);
}

void printWith(Printer p)
{
    printer() = std::move(p);
}

void startWarm()
{
    startServing();
}

bool printForService(const std::string& documentPath, const std::string& pdfPath)
{
    printToPdf(documentPath, pdfPath, true);
    return libreOfficeWarm();
}

void afterServing()
{
    closePrintedDocument();
}

void shutdown()
{
    shutdownLibreOffice();
}

void makeOtherFilesPrivate()
{
    DocumentPages::makeOtherFilesPrivate();
}

void notePageStaging(char* buffer, std::size_t size)
{
    DocumentPages::noteStagingIn(buffer, size);
}

bool abandon()
{
    abandonLibreOffice();
    const bool placed = DocumentPages::endAtOnce();
    removeAllTemporaries();
    return placed;
}

} // namespace vellumengine
