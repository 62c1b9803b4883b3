#pragma once

#include "RequestedFonts.h"
#include "contract/ProcessContract.h"

#include <string>
#include <vector>

namespace vellumengine {

// A family a document asks for that this system lacks (requested, as the document names
// it), the family the print has in its place (used; empty when unknown), and whether used has
// requested's widths, so that lines and pages break alike (metricCompatible). The same facts
// cross to the programs that start the engine.
using FontUse = ProcessContract::FontSubstitution;

// Why a document must not be converted when its pages must look as the author's do: the
// families whose stand-in may move lines, with what printed them ("needs fonts that are not
// installed: Segoe UI (printed with DejaVu Sans)"); empty when every stand-in keeps the lines.
std::string fontsRefusal(const std::vector<FontUse>& uses);

// The families of the fonts a PDF holds, each once, in the order poppler finds them: a
// subset's prefix ("ABCDEF+") left out, a PostScript name turned into the family of the
// installed font that has it ("NotoSans-Bold" -> "Noto Sans"); a name no installed font
// has (a document's own embedded font) stays as it is. Throws FontCheckFailed when the
// PDF cannot be read.
std::vector<std::string> printedFamilies(const std::string& pdfPath);

// The missing families of requested (neither installed nor embedded), in their order, each
// with the family LibreOffice printed it in: the one fontconfig matches for it with the
// language of its text (and, for East Asian and complex text, its characters), as
// LibreOffice 7.4 asks fontconfig, when the print at pdfPath holds that family; otherwise
// used is empty. Throws FontCheckFailed.
std::vector<FontUse> fontUses(const std::vector<RequestedFont>& requested, const std::string& pdfPath);

// Both halves at once: requestedFonts(docxPath), then the check against the print.
std::vector<FontUse> fontUses(const std::string& docxPath, const std::string& pdfPath);

} // namespace vellumengine
