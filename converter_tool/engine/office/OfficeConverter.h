#pragma once

#include <string>

namespace vellumengine {

// The PDF export options LibreOffice prints with, every way the engine prints (the
// converter's way in this process, LibreOfficeKit's saveAs, the converter child's command
// line). Left to their defaults the kit and the converter differ: LibreOfficeKit stores a
// picture that it recompresses as JPEG at a lower quality than the converter does
// (LibreOffice's own default, 90), so a page would depend on which of them printed it.
// Comments are no part of the print, as in LibreOffice's own default print: once any
// option is given, the export's built-in defaults apply to the rest, and those write every
// comment as a note annotation (ExportNotes). ExportNotesPages and ExportOnlyNotesPages
// are the notes pages of presentations, which a text document has none of;
// ExportNotesInMargin (comments drawn in a margin beside the page) is unknown to
// LibreOffice 7.4, which ignores it, and is off for the versions that know it.
inline constexpr const char* kPdfExportOptions = R"({"Quality":{"type":"long","value":"90"},)"
                                                 R"("ExportNotes":{"type":"boolean","value":"false"},)"
                                                 R"("ExportNotesPages":{"type":"boolean","value":"false"},)"
                                                 R"("ExportOnlyNotesPages":{"type":"boolean","value":"false"},)"
                                                 R"("ExportNotesInMargin":{"type":"boolean","value":"false"}})";

// LibreOffice's own converter (soffice.bin --headless --convert-to pdf) as a child process,
// where the LibreOffice in this process cannot print the converter's way (see DesktopRoute):
// for the documents LibreOfficeKit refuses although LibreOffice itself opens them (in
// LibreOffice 7.4: every text document that carries a comment).
//
// How a run of the converter went.
enum class Converted {
    Printed,
    NothingPrinted, // it ended by itself without a print: it cannot open the document
    Crashed,        // it was ended by a signal (a fault, or the kernel out of room)
};

// Writes the print output of documentPath (with kPdfExportOptions) to pdfPath using the
// profile at profileUrl; the converter's own output lands in pdfPath's folder first, named
// after the document. The child runs in a process group of its own, with no input and its
// output discarded, and dies with this process. profileUrl must be a profile of this
// process alone (see OfficeProfile::privateCopy): LibreOffice's single-instance pipe is
// named after it. The wait is bounded by the caller's watchdog, which kills the group.
Converted convertWithLibreOffice(const std::string& documentPath, const std::string& pdfPath,
                                 const std::string& profileUrl);

// Kills a converter that is still running (for a process that must end at once).
void killConverter();

} // namespace vellumengine
