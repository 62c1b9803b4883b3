#pragma once

#include "engine/package/DocumentParts.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumengine {

// The kinds of text LibreOffice gives a font of its own: Latin (and every script without
// one of its own), East Asian, and complex (right-to-left and Indic) text.
enum class TextScript { Latin, EastAsian, Complex };

inline constexpr std::size_t kSampleCharacters = 16;

// A font family a word-processing document sets some of its text in.
struct RequestedFont {
    std::string family;   // as the document first names it
    TextScript script = TextScript::Latin; // the text it is first used for
    std::string language; // that text's language as the document gives it ("en-US"), or empty
    // Some characters of the East Asian or complex text it is used for (up to
    // kSampleCharacters, each once); none for Latin text.
    std::u32string characters;
    bool embedded = false;  // the document carries the font itself
    bool installed = false; // fontconfig lists a font of this family
    // Neither installed nor embedded: LibreOffice sets the text in another family.
    bool missing() const { return !embedded && !installed; }
};

// The document cannot be looked into: not a package, damaged, parts larger than the read
// budget, XML that is not well-formed. what() says what was found.
class FontCheckFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The families the .docx package at path sets its printed text in, each once, in the order
// of their first use (the main document part, then its headers, footers, footnotes and
// endnotes in the order the main part refers to them). A family counts when a run with
// text that is not white space gets it, with Word's order of precedence: the run's own
// fonts, its character style, its paragraph's style (or the default paragraph style), the
// document's defaults, each style with the styles it is based on; a reference to the
// theme's fonts ("minorHAnsi") is its typeface in the theme, and an empty typeface is no
// font. The Latin font (w:ascii) counts for Latin text, the East Asian one for East Asian
// characters, the complex one for complex-script characters. The font for other
// characters of Latin text (w:hAnsi) does not count: LibreOffice 7.4 sets such characters
// in the Latin font too. A family only listed in the font table, or only in a style no
// text uses, does not count: nothing is printed in it. Embedding comes from the font
// table (w:embedRegular, w:embedBold, ...: a font part the package holds). At most
// readBudget bytes of parts are read, the parts' declared sizes checked before any is
// read. Throws FontCheckFailed.
std::vector<RequestedFont> requestedFonts(const std::string& path, std::uint64_t readBudget = kPartsReadBudget);

} // namespace vellumengine
