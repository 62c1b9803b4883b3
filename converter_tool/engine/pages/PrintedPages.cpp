#include "PrintedPages.h"

#include "engine/VellumEngine.h"

#include <Annot.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vellumengine {

namespace {

void ignoreMessage(ErrorCategory, Goffset, const char*) {}

// Whether a print shows an annotation. A comment becomes a note (the "sticky note" icon)
// and the pop-up window that shows its text: neither is part of the page. Every other
// kind (form fields, stamps, links, ...) is drawn as the document has it.
bool drawnInPrint(Annot* annotation, void*)
{
    switch (annotation->getType()) {
    case Annot::typeText:
    case Annot::typePopup:
        return false;
    default:
        return true;
    }
}

// The page's size in whole pixels, every part of a pixel counted.
struct PixelSize {
    int width;
    int height;
};

PixelSize pixels(const Page& page, double resolution)
{
    const PDFRectangle* box = page.getMediaBox();
    double width = (box->x2 - box->x1) * resolution / 72.0;
    double height = (box->y2 - box->y1) * resolution / 72.0;
    if (page.getRotate() == 90 || page.getRotate() == 270)
        std::swap(width, height);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// The rasteriser as every page is drawn: on white paper, shapes and text anti-aliased,
// fonts unhinted.
std::unique_ptr<SplashOutputDev> newDevice()
{
    SplashColor paper;
    std::fill(std::begin(paper), std::end(paper), 0xff);
    auto device = std::make_unique<SplashOutputDev>(splashModeXBGR8, 4, false, paper, true, splashThinLineDefault);
    device->setFontAntialias(true);
    device->setVectorAntialias(true);
    device->setFreeTypeHinting(false, false);
    return device;
}

void drawOn(SplashOutputDev& device, PDFDoc& document, int pageIndex, double resolution, const PixelSize& size)
{
    document.displayPageSlice(&device, pageIndex + 1, resolution, resolution, 0, false, true, false, 0, 0,
                              size.width, size.height, nullptr, nullptr, drawnInPrint, nullptr, true);
}

std::atomic<unsigned long long> lastDocument{0};

} // namespace

struct PrintedPages::Impl {
    GlobalParamsIniter params{ignoreMessage}; // poppler's settings, while any document is open
    std::unique_ptr<PDFDoc> document;
    const unsigned long long serial = ++lastDocument; // never 0, never reused
};

PageCanvas::PageCanvas() = default;
PageCanvas::~PageCanvas() = default;

void PrintedPages::FreeBitmap::operator()(SplashBitmap* bitmap) const
{
    delete bitmap;
}

PrintedPages::PrintedPages(const std::string& pdfPath)
    : impl_(std::make_unique<Impl>())
{
    impl_->document = std::make_unique<PDFDoc>(std::make_unique<GooString>(pdfPath));
    if (!impl_->document->isOk())
        throw Error(Error::Kind::Engine, "cannot read LibreOffice's print output");
}

PrintedPages::~PrintedPages() = default;

int PrintedPages::count() const
{
    return impl_->document->getNumPages();
}

PrintedPages::Picture PrintedPages::render(int pageIndex, double resolution) const
{
    Picture picture;
    PDFDoc& document = *impl_->document;
    Page* page = pageIndex >= 0 && pageIndex < count() ? document.getPage(pageIndex + 1) : nullptr;
    if (!page)
        return picture;
    const PixelSize size = pixels(*page, resolution);

    const std::unique_ptr<SplashOutputDev> device = newDevice();
    device->startDoc(&document);
    drawOn(*device, document, pageIndex, resolution, size);
    picture.bitmap.reset(device->takeBitmap());
    SplashBitmap& bitmap = *picture.bitmap;
    if (bitmap.getDataPtr() && bitmap.getWidth() > 0 && bitmap.getHeight() > 0)
        picture.pixels = {bitmap.getDataPtr(), bitmap.getWidth(), bitmap.getHeight(), bitmap.getRowSize()};
    return picture;
}

BgraPicture PrintedPages::draw(int pageIndex, double resolution, PageCanvas& canvas) const
{
    PDFDoc& document = *impl_->document;
    Page* page = pageIndex >= 0 && pageIndex < count() ? document.getPage(pageIndex + 1) : nullptr;
    if (!page)
        return {};
    if (!canvas.device_)
        canvas.device_ = newDevice();
    if (canvas.document_ != impl_->serial) {
        // Fonts belong to their document: a new one starts with none.
        canvas.device_->startDoc(&document);
        canvas.document_ = impl_->serial;
    }
    drawOn(*canvas.device_, document, pageIndex, resolution, pixels(*page, resolution));
    SplashBitmap* bitmap = canvas.device_->getBitmap();
    if (!bitmap || !bitmap->getDataPtr() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
        return {};
    return {bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(), bitmap->getRowSize()};
}

} // namespace vellumengine
