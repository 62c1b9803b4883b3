#include "EastAsianText.h"

#include "DocumentParts.h"
#include "ZipPackage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>
#include <system_error>
#include <vector>

namespace vellumengine {

namespace {

// The most the probe reads of a document's parts, together. A real document's text,
// headers, notes, lists and styles come to a few megabytes (the largest of our test
// corpus to 13 MB); beyond the budget the probe stops and the fonts stay, which is
// slower but never wrong.
constexpr std::uint64_t kProbeBudget = 64u << 20;

// Code points of the Han, Kana, Hangul, Bopomofo and Yi scripts, the punctuation and the
// full-width forms that go with them.
bool isEastAsian(std::uint32_t c)
{
    return (c >= 0x1100 && c <= 0x11ff)    // Hangul Jamo
        || (c >= 0x2e80 && c <= 0xa4cf)    // radicals, CJK symbols, Kana, Bopomofo, Hangul compatibility, Han, Yi
        || (c >= 0xa960 && c <= 0xa97f)    // Hangul Jamo extended A
        || (c >= 0xac00 && c <= 0xd7ff)    // Hangul syllables, Jamo extended B
        || (c >= 0xf900 && c <= 0xfaff)    // compatibility ideographs
        || (c >= 0xfe30 && c <= 0xfe4f)    // compatibility forms
        || (c >= 0xff00 && c <= 0xffef)    // half-width and full-width forms
        || (c >= 0x1b000 && c <= 0x1b16f)  // Kana supplement and extended
        || (c >= 0x20000 && c <= 0x3ffff); // Han extensions
}

// The code point of a character reference ("&#20013;", "&#x4E2D;") starting at text[0],
// with its length; nothing when it is not one.
std::optional<std::pair<std::uint32_t, std::size_t>> characterReference(std::string_view text)
{
    std::size_t p = 2;
    const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
    if (hex)
        ++p;
    std::uint32_t c = 0;
    const std::size_t digits = p;
    for (; p < text.size() && p - digits < 8; ++p) {
        const char d = text[p];
        int value = -1;
        if (d >= '0' && d <= '9')
            value = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            value = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            value = d - 'A' + 10;
        if (value < 0)
            break;
        c = c * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
    }
    if (p == digits || p >= text.size() || text[p] != ';')
        return std::nullopt;
    return std::make_pair(c, p + 1);
}

// Walks UTF-8 text with its character references; a byte sequence that is not UTF-8
// counts as a doubt.
bool hasEastAsianCharacters(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '&' && i + 1 < text.size() && text[i + 1] == '#') {
            const auto reference = characterReference(text.substr(i));
            if (!reference)
                return true;
            if (isEastAsian(reference->first))
                return true;
            i += reference->second;
            continue;
        }
        if (b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = b >= 0xf8 ? 0 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
        if (length == 0 || i + length > text.size())
            return true;
        std::uint32_t c = b & (0x7fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto continuation = static_cast<unsigned char>(text[i + k]);
            if ((continuation & 0xc0u) != 0x80u)
                return true;
            c = (c << 6) | (continuation & 0x3fu);
        }
        if (isEastAsian(c))
            return true;
        i += length;
    }
    return false;
}

// Number formats whose numbers LibreOffice writes in East Asian characters.
constexpr std::array<std::string_view, 12> kEastAsianNumbering = {
    "chinese", "Chinese", "ideograph", "japanese", "korean", "taiwanese",
    "FullWidth", "decimalEnclosed", "aiueo", "iroha", "ganada", "chosung",
};

// Elements whose attributes only name or describe things (styles, fonts, pictures,
// tables, content controls); nothing of them is drawn.
constexpr std::array<std::string_view, 10> kDescriptiveElements = {
    "name", "aliases", "altName", "styleId", "docPr", "cNvPr", "tblCaption", "tblDescription", "alias", "tag",
};

// Attributes naming the font of East Asian text only: without such text they are unused.
constexpr std::array<std::string_view, 2> kEastAsianFontAttributes = {"eastAsia", "ea"};

std::string_view localName(std::string_view qualified)
{
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    for (std::string_view n : names)
        if (name == n)
            return true;
    return false;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Calls visit(attributeLocalName, value) for each attribute of a start tag (without '<').
template <typename Visit>
bool anyAttribute(std::string_view tag, Visit visit)
{
    std::size_t p = 0;
    while (p < tag.size() && !isSpace(tag[p]))
        ++p; // the element's name
    while (p < tag.size()) {
        while (p < tag.size() && (isSpace(tag[p]) || tag[p] == '/'))
            ++p;
        const std::size_t nameStart = p;
        while (p < tag.size() && tag[p] != '=' && !isSpace(tag[p]))
            ++p;
        const std::string_view name = localName(tag.substr(nameStart, p - nameStart));
        while (p < tag.size() && (isSpace(tag[p]) || tag[p] == '='))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            return !name.empty() && hasEastAsianCharacters(tag.substr(nameStart)); // malformed: look at the rest
        const std::size_t close = tag.find(tag[p], p + 1);
        const std::string_view value = tag.substr(p + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                        : close - p - 1);
        if (visit(name, value))
            return true;
        p = close == std::string_view::npos ? tag.size() : close + 1;
    }
    return false;
}

bool tagNeedsEastAsianFonts(std::string_view tag, PartKind kind)
{
    std::size_t nameEnd = 0;
    while (nameEnd < tag.size() && !isSpace(tag[nameEnd]) && tag[nameEnd] != '/')
        ++nameEnd;
    const std::string_view element = localName(tag.substr(0, nameEnd));

    if (kind == PartKind::Theme) // a theme's fonts for Latin and complex-script text
        return (element == "latin" || element == "cs") && hasEastAsianCharacters(tag);
    if (element == "numFmt" || element == "pgNumType" || element == "footnotePr" || element == "endnotePr")
        for (std::string_view format : kEastAsianNumbering)
            if (tag.find(format) != std::string_view::npos)
                return true;
    if (isOneOf(element, kDescriptiveElements))
        return false;
    return anyAttribute(tag, [](std::string_view attribute, std::string_view value) {
        return !isOneOf(attribute, kEastAsianFontAttributes) && hasEastAsianCharacters(value);
    });
}

bool endsWith(const std::string& name, std::string_view suffix)
{
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool startsWith(const std::string& name, std::string_view prefix)
{
    return name.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

PartKind partKind(const std::string& name)
{
    if (!endsWith(name, ".xml") || !startsWith(name, "word/") || startsWith(name, "word/glossary/"))
        return PartKind::Ignored;
    if (startsWith(name, "word/theme/"))
        return PartKind::Theme;
    if (name == "word/fontTable.xml" || name == "word/settings.xml" || name == "word/webSettings.xml")
        return PartKind::Ignored;
    return PartKind::Content;
}

bool mayNeedEastAsianFonts(const std::string& xml, PartKind kind)
{
    if (kind == PartKind::Ignored)
        return false;
    const std::string_view text(xml);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('<', at);
        const std::string_view content = text.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at);
        if (kind == PartKind::Content && hasEastAsianCharacters(content))
            return true;
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find('>', open);
        const std::string_view tag = text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                          : close - open - 1);
        const bool skipped = tag.starts_with('?') || tag.starts_with('!') || tag.starts_with('/');
        if (!skipped && tagNeedsEastAsianFonts(tag, kind))
            return true;
        if (close == std::string_view::npos)
            break;
        at = close + 1;
    }
    return false;
}

// The main document part and the parts it refers to that the probe looks into, or
// nothing when together they exceed the budget.
std::optional<std::vector<std::string>> partsToProbe(const ZipPackage& zip, std::uint64_t budget)
{
    std::uint64_t total = 0;
    std::vector<std::string> probed;
    for (const std::string& name : mainAndReferredParts(zip)) {
        const ZipPackage::Entry* entry = zip.find(name);
        if (!entry || partKind(name) == PartKind::Ignored)
            continue;
        total += entry->size;
        if (entry->size > budget || total > budget)
            return std::nullopt;
        probed.push_back(name);
    }
    return probed;
}

bool mayNeedEastAsianFonts(const std::string& path, DocumentFormat format, std::uint64_t budget)
{
    if (format != DocumentFormat::WordProcessingML)
        return true;
    try {
        const ZipPackage zip(path);
        const std::optional<std::vector<std::string>> parts = partsToProbe(zip, budget);
        if (!parts)
            return true;
        for (const std::string& name : *parts) {
            const std::optional<std::string> part = zip.read(name, budget);
            if (!part || mayNeedEastAsianFonts(*part, partKind(name)))
                return true;
        }
        return false;
    } catch (const ZipPackage::Damaged&) {
        return true;
    } catch (const ZipPackage::TooLarge&) {
        return true;
    } catch (const std::system_error&) {
        return true;
    }
}

bool mayNeedEastAsianFonts(const std::string& path, DocumentFormat format)
{
    return mayNeedEastAsianFonts(path, format, kProbeBudget);
}

} // namespace vellumengine
