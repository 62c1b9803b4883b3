#pragma once

#include "RequestedFonts.h"

#include <string>
#include <vector>

namespace vellumengine {

// A family a document asks for that this system lacks, and what LibreOffice printed its
// text in instead.
struct FontUse {
    std::string requested; // the family the document names
    std::string used;      // the family the print has in its place; empty when unknown
    bool metricCompatible = false; // used has requested's widths: lines and pages break alike
};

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
