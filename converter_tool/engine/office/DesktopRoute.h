#pragma once

#include "OfficeInternals.h"

#include <memory>
#include <string>

namespace vellumengine {

// Prints documents inside the process that runs LibreOfficeKit the way LibreOffice's own
// converter (soffice --convert-to pdf) prints them: loaded through LibreOffice's desktop
// hidden, read-only and silent, with macros never run and nothing linked updated; exported
// with the engine's PDF options (kPdfExportOptions, read by LibreOffice's own reader of them,
// as the converter's command line is); closed. Each document is handled on LibreOffice's
// main thread with LibreOfficeKit's mode switched off, and Writer's list of change authors
// is emptied before it is loaded, so a document prints as a fresh LibreOffice prints it:
// documents with comments, which LibreOfficeKit 7.4 refuses (its view of them needs a
// window description the nogui packages do not ship), and documents with tracked changes,
// whose authors' colours would otherwise follow the documents printed before.
class DesktopRoute {
public:
    // The route through the LibreOffice running in this process (LibreOfficeKit has started),
    // or null when that LibreOffice lacks something the route needs.
    static std::unique_ptr<DesktopRoute> find(const SymbolLookup& lookup);
    ~DesktopRoute();
    DesktopRoute(const DesktopRoute&) = delete;
    DesktopRoute& operator=(const DesktopRoute&) = delete;

    enum class Outcome {
        Printed,
        CannotOpen, // LibreOffice cannot open the document
        Unusable,   // LibreOffice's internals are not what the route needs: nothing was done
    };
    // Prints documentPath (all pages, as a PDF) to pdfPath. Throws Error (Kind::Load) when
    // the document is password-protected or not a text document, Error (Kind::Engine) when
    // the print cannot be written. The document is closed before LibreOffice's main thread does anything else, as in the converter: left
    // open, Writer would go on to build its comments' windows, from window descriptions the
    // nogui packages do not ship.
    Outcome print(const std::string& documentPath, const std::string& pdfPath);

private:
    struct Impl;
    explicit DesktopRoute(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace vellumengine
