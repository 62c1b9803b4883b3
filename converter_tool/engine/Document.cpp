#include "VellumEngine.h"

#include "engine/fonts/FontUses.h"
#include "engine/package/DocumentFormat.h"
#include "engine/package/EastAsianText.h"
#include "engine/pages/GifFile.h"
#include "engine/office/LibreOffice.h"
#include "engine/pages/PageMaker.h"
#include "engine/pages/PrintedPages.h"
#include "engine/office/PrivateFolder.h"
#include "engine/pages/SourceDocument.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <mutex>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace vellumengine {

namespace {

// Makes the private copy that LibreOffice works on, so that the user's file is never
// opened for writing and no lock file appears beside it. The copy is closed to others, as
// everything of the run is.
std::string privateCopy(int document, const std::string& folder)
{
    const std::string copy = folder + "/source";
    const int to = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = to >= 0 && SourceDocument::copy(document, to);
    int error = errno;
    if (to >= 0 && ::close(to) != 0 && copied) {
        copied = false;
        error = errno;
    }
    if (!copied) {
        if (to >= 0)
            ::unlink(copy.c_str());
        throw Error(Error::Kind::Load, std::string("cannot read the file: ") + std::strerror(error));
    }
    return copy;
}

// Prints the private copy into pdf: named for its format first, and gone afterwards. An
// engine service prints with every font; a process of its own only with those the document
// may need.
// Returns the fonts the document asks for that the system lacks, with what printed them;
// with `requireFonts`, a document whose stand-ins may move lines fails here (Kind::Load).
std::vector<FontUse> printCopy(const std::string& copy, const std::string& pdf, bool service, bool requireFonts)
{
    const Identified identified = identifyDocument(copy);
    const DocumentFormat format = identified.format;
    const std::string named = copy + extensionFor(format);
    fs::rename(copy, named);
    // The fonts are advice: a document whose fonts cannot be told is printed all the same.
    std::vector<RequestedFont> requested;
    try {
        requested = requestedFonts(named);
    } catch (const FontCheckFailed&) {
    }
    try {
        printToPdf(named, pdf, service || mayNeedEastAsianFonts(named, format));
    } catch (const Error& e) {
        // LibreOffice may get past damage in a package; when it does not, the damage says why.
        if (e.kind() == Error::Kind::Load && std::string_view(e.what()).starts_with(kCannotOpen) &&
            !identified.damage.empty())
            throw Error(Error::Kind::Load, "damaged document: " + identified.damage);
        throw;
    }
    fs::remove(named);
    std::vector<FontUse> uses;
    try {
        uses = fontUses(requested, pdf);
    } catch (const FontCheckFailed&) {
    }
    if (requireFonts)
        if (std::string refusal = fontsRefusal(uses); !refusal.empty()) {
            constexpr std::size_t longestCause = 2000;
            if (refusal.size() > longestCause)
                refusal = refusal.substr(0, longestCause) + "...";
            throw Error(Error::Kind::Load, refusal);
        }
    // A crafted document may name endless fonts, or a font by a name of a megabyte: what is
    // said of them stays one short line.
    constexpr std::size_t mostFonts = 64;
    constexpr std::size_t longestName = 256;
    std::erase_if(uses, [](const FontUse& use) { return use.requested.size() > longestName || use.used.size() > longestName; });
    if (uses.size() > mostFonts)
        uses.resize(mostFonts);
    return uses;
}

pagemark::PageMark pageMark(const pagemark::PageMark& source, int pageIndex, int pages)
{
    pagemark::PageMark mark = source;
    mark.page = static_cast<std::uint32_t>(pageIndex + 1);
    mark.pages = static_cast<std::uint32_t>(pages);
    return mark;
}

// Renders one page of `pages` into page `slot` of `out` (see Document::saveToGif).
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
    DocumentPages::Owner owner;
    // What every page's mark says of the source; the page numbers are filled in per page.
    pagemark::PageMark source;
    std::vector<FontUse> fonts;

    pagemark::PageMark markOf(int pageIndex, int pages) const { return pageMark(source, pageIndex, pages); }
};

Document::Document(const std::string& path, bool requireFonts)
    : impl_(std::make_unique<Impl>())
{
    std::string copy;
    try {
        const SourceDocument source(path);
        impl_->owner = source.owner();
        impl_->source = source.mark();
        copy = privateCopy(source.descriptor(), impl_->folder.path());
    } catch (const SourceDocument::Failure& failure) {
        throw Error(Error::Kind::Load, failure.what());
    }
    const std::string pdf = impl_->folder.file("print.pdf");
    impl_->fonts = printCopy(copy, pdf, false, requireFonts);
    impl_->pages = std::make_unique<PrintedPages>(pdf);
}

const std::vector<FontSubstitution>& Document::fonts() const
{
    return impl_->fonts;
}

Document::~Document() = default;

int Document::pageCount() const
{
    return impl_->pages->count();
}

void Document::saveToGif(int pageIndex, const std::string& fileName, const ImageOptions& options) const
{
    checkPage(pageIndex, fileName);
    const std::unique_ptr<DocumentPages> out = preparePages({fileName}, impl_->owner);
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
    // Every name is checked before any page is made.
    const std::unique_ptr<DocumentPages> out = preparePages(fileNames, impl_->owner);
    const PageMaker maker(impl_->folder.file("print.pdf"), *impl_->pages, options.resolution);
    const int pages = pageCount();
    try {
        maker.make(
            count, [&](int i) { return impl_->markOf(i, pages); },
            [&](int i, const std::vector<unsigned char>& gif) {
                writePage(gif, *out, static_cast<std::size_t>(i));
                return true;
            });
    } catch (const PageMaker::Failure& failure) {
        // the staged pages go with `out`
        throw Error(Error::Kind::Write, "cannot write " + out->pathOf(static_cast<std::size_t>(failure.page)) + ": " +
                                            failure.what());
    }
    placePages(*out);
}

void startWarm()
{
    startServing();
}

bool serveDocument(int document, const std::string& folder, const pagemark::PageMark& source, const ServedPages& to)
{
    const std::string pdf = folder + "/print.pdf";
    const std::vector<FontUse> fonts = printCopy(privateCopy(document, folder), pdf, true, to.requireFonts);
    const bool warm = libreOfficeWarm();
    if (!fonts.empty() && to.fonts && !to.fonts(fonts))
        return warm;
    {
        const PrintedPages printed(pdf);
        const int count = printed.count();
        if (!to.counted(count))
            return warm;
        try {
            PageMaker(pdf, printed, ImageOptions().resolution)
                .make(count, [&](int i) { return pageMark(source, i, count); }, to.made, to.threads);
        } catch (const PageMaker::Failure& failure) {
            throw PageError(failure.page, failure.what());
        }
    }
    return warm;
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

namespace {

AloneConversion convertAlone(const std::string& document,
                             const std::function<std::vector<std::string>(int pages)>& namesFor, bool requireFonts)
{
    try {
        const Document doc(document, requireFonts);
        doc.saveToGifs(namesFor(doc.pageCount()));
        return {AloneConversion::Result::Done, {}, doc.fonts()};
    } catch (const Error& e) {
        using Result = AloneConversion::Result;
        const Result result = e.kind() == Error::Kind::Load ? Result::Load
            : e.kind() == Error::Kind::Write               ? Result::Write
                                                           : Result::Engine;
        return {result, e.what(), {}};
    } catch (const std::exception& e) {
        return {AloneConversion::Result::Other, e.what(), {}};
    }
}

const ToolCalls toolCalls{
    [](unsigned mode) { DocumentPages::setPageMode(static_cast<mode_t>(mode)); },
    notePageStaging,
    convertAlone,
    shutdown,
    abandon,
};

} // namespace

} // namespace vellumengine

const vellumengine::ToolCalls* vellumengine_tool_calls()
{
    return &vellumengine::toolCalls;
}
