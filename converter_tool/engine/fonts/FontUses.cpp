/*
 * Finds, for each font a document asks for but the system lacks, which family its print was set
 * in. printedFamilies reads the PDF with poppler and reduces every font name to a family, each
 * once. fontUses opens that PDF only when some requested font is missing, asks matchedFamily for
 * the family the font would be drawn in, and keeps that family only when the print holds it.
 * fontsRefusal turns the uses that ProcessContract::mayMoveLines flags into one message.
 */
#include "FontUses.h"

#include "FontSubstitutes.h"
#include "SystemFonts.h"

#include <FontInfo.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

#include <algorithm>
#include <memory>

namespace vellumengine {

namespace {

// Error callback for poppler's GlobalParamsIniter that drops every message, so a bad PDF shows
// only through isOk() or the fonts found.
void ignoreMessage(ErrorCategory, Goffset, const char*) {}

// A subset's name begins with six capital letters and a plus sign.
std::string withoutSubsetPrefix(const std::string& name)
{
    // "ABCDEF+Calibri" becomes "Calibri"; a lower-case letter or digit among the first six keeps
    // the name whole, and "ABCDEF+" alone (seven characters) is not cut to nothing.
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return name.substr(7);
    return name;
}

// The family of a PostScript name, trying it without its last hyphenated parts when no
// font has it whole (LibreOffice names a font's vertical-Kana variant "...-Regular-VKana").
std::string familyOf(const std::string& postScriptName)
{
    // "Foo-Regular-VKana" is tried whole, then as "Foo-Regular", then as "Foo"; a name with no
    // hyphen, or only a leading one, stops the loop, and then the unshortened name is returned.
    for (std::string name = postScriptName; !name.empty();) {
        const std::string family = familyOfPostScriptName(name);
        if (!family.empty())
            return family;
        const std::size_t hyphen = name.rfind('-');
        if (hyphen == std::string::npos || hyphen == 0)
            break;
        name.resize(hyphen);
    }
    return postScriptName;
}

// The language LibreOffice gives text the document names none for, by its kind: as
// LibreOffice 7.4 takes them under an English locale.
std::string defaultLanguage(TextScript script)
{
    switch (script) {
    case TextScript::EastAsian:
        return "ja-JP";
    case TextScript::Complex:
        return "ar-SA";
    case TextScript::Latin:
        break;
    }
    return "en-US";
}

} // namespace

std::vector<std::string> printedFamilies(const std::string& pdfPath)
{
    // Declared before document, so it is destroyed after the document it serves.
    const GlobalParamsIniter params(ignoreMessage);
    PDFDoc document(std::make_unique<GooString>(pdfPath));
    if (!document.isOk())
        throw FontCheckFailed("the print " + pdfPath + " cannot be read");
    FontInfoScanner scanner(&document, 0);
    std::vector<std::string> families;
    for (FontInfo* font : scanner.scan(document.getNumPages())) {
        // The scanner hands over each FontInfo, so it is owned at once and freed even when the
        // loop skips it with continue.
        const std::unique_ptr<FontInfo> owned(font);
        if (!font->getName())
            continue;
        const std::string family = familyOf(withoutSubsetPrefix(*font->getName()));
        // Linear search keeps the scan order and drops repeats that differ only in case.
        if (std::none_of(families.begin(), families.end(),
                         [&family](const std::string& f) { return sameFamily(f, family); }))
            families.push_back(family);
    }
    return families;
}

std::vector<FontUse> fontUses(const std::vector<RequestedFont>& requested, const std::string& pdfPath)
{
    std::vector<FontUse> uses;
    // With nothing missing the PDF is never opened, so an unreadable print throws nothing here.
    if (std::none_of(requested.begin(), requested.end(), [](const RequestedFont& f) { return f.missing(); }))
        return uses;
    const std::vector<std::string> printed = printedFamilies(pdfPath);
    for (const RequestedFont& font : requested) {
        if (!font.missing())
            continue;
        FontUse use;
        use.requested = font.family;
        const std::string matched =
            matchedFamily(font.family, font.language.empty() ? defaultLanguage(font.script) : font.language,
                          font.characters);
        if (std::any_of(printed.begin(), printed.end(),
                        [&matched](const std::string& f) { return sameFamily(f, matched); }))
            use.used = matched;
        use.metricCompatible = isMetricCompatible(use.requested, use.used);
        uses.push_back(std::move(use));
    }
    return uses;
}

std::vector<FontUse> fontUses(const std::string& docxPath, const std::string& pdfPath)
{
    return fontUses(requestedFonts(docxPath), pdfPath);
}

std::string fontsRefusal(const std::vector<FontUse>& uses)
{
    std::string named;
    for (const FontUse& use : uses) {
        if (!ProcessContract::mayMoveLines(use))
            continue;
        if (!named.empty())
            named += ", ";
        // Two flagged uses give "A (printed with B), C (printed with another font)", the second
        // having no known used family.
        named += use.requested + (use.used.empty() ? " (printed with another font)" : " (printed with " + use.used + ")");
    }
    return named.empty() ? std::string() : "needs fonts that are not installed: " + named;
}

} // namespace vellumengine
