#include "EastAsianText.h"

#include "DocumentParts.h"
#include "PartXml.h"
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

// Beyond the budget the probe stops and the fonts stay, which is slower but never wrong.
constexpr std::uint64_t kProbeBudget = kPartsReadBudget;

} // namespace

bool isEastAsianCharacter(std::uint32_t c)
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

namespace {

// Walks UTF-8 text (the reader has decoded every character reference); a byte sequence
// that is not UTF-8 counts as a doubt.
bool hasEastAsianCharacters(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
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
        if (isEastAsianCharacter(c))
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

// Elements of word-processing markup that carry a number format.
constexpr std::array<std::string_view, 4> kNumberingElements = {"numFmt", "pgNumType", "footnotePr", "endnotePr"};

// Elements of word-processing markup whose attributes only name or describe things
// (styles, fonts, form fields, tables, content controls); nothing of them is drawn.
constexpr std::array<std::string_view, 8> kDescriptiveWordElements = {
    "name", "aliases", "altName", "styleId", "tblCaption", "tblDescription", "alias", "tag",
};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The name and description of a drawing (a picture, a shape, a group, a canvas, a shape
// over a chart, a diagram's shape): never drawn.
bool isDrawingDescription(const XmlElement& element)
{
    if (element.localName() == "docPr")
        return element.space() == XmlNamespace::WordDrawing;
    if (element.localName() != "cNvPr")
        return false;
    switch (element.space()) {
    case XmlNamespace::Picture:
    case XmlNamespace::WordShape:
    case XmlNamespace::WordGroup:
    case XmlNamespace::WordCanvas:
    case XmlNamespace::ChartDrawing:
    case XmlNamespace::DiagramDrawing:
        return true;
    default:
        return false;
    }
}

// The font of East Asian text only (DrawingML's <ea>, Word's eastAsia attribute): without
// such text it is unused.
bool isEastAsianFont(const XmlElement& element)
{
    return element.is(XmlNamespace::Drawing, "ea");
}

bool isEastAsianFontAttribute(const XmlAttribute& attribute)
{
    return attribute.is(XmlNamespace::Word, "eastAsia");
}

bool namesEastAsianNumbering(const XmlAttribute& attribute)
{
    return std::any_of(kEastAsianNumbering.begin(), kEastAsianNumbering.end(), [&attribute](std::string_view format) {
        return attribute.value.find(format) != std::string_view::npos;
    });
}

bool elementNeedsEastAsianFonts(const XmlElement& element, PartKind kind)
{
    if (kind == PartKind::Theme) // a theme's fonts for Latin and complex-script text
        return (element.is(XmlNamespace::Drawing, "latin") || element.is(XmlNamespace::Drawing, "cs")) &&
               element.anyAttribute([](const XmlAttribute& a) { return hasEastAsianCharacters(a.value); });
    const std::string_view name = element.localName();
    if (isOneOf(name, kNumberingElements) && element.space() == XmlNamespace::Word &&
        element.anyAttribute(namesEastAsianNumbering))
        return true;
    if ((isOneOf(name, kDescriptiveWordElements) && element.space() == XmlNamespace::Word) ||
        isDrawingDescription(element) || isEastAsianFont(element))
        return false;
    // Only an attribute with East Asian characters needs its namespace looked up.
    return element.anyAttribute([](const XmlAttribute& a) {
        return hasEastAsianCharacters(a.value) && !isEastAsianFontAttribute(a);
    });
}

// The probe over one part: stops at the first sign of East Asian text.
class EastAsianProbe : public XmlVisitor {
public:
    explicit EastAsianProbe(PartKind kind)
        : kind_(kind)
    {
    }

    bool startElement(const XmlElement& element) override
    {
        found = elementNeedsEastAsianFonts(element, kind_);
        return !found;
    }

    bool text(std::string_view characters) override
    {
        found = kind_ == PartKind::Content && hasEastAsianCharacters(characters);
        return !found;
    }

    bool found = false;

private:
    PartKind kind_;
};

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
    if (kind == PartKind::Ignored || xml.empty())
        return false;
    try {
        EastAsianProbe probe(kind);
        walkXml(xml, {&probe});
        return probe.found;
    } catch (const MalformedXml&) {
        return true;
    }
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
    } catch (const MalformedXml&) {
        return true;
    }
}

bool mayNeedEastAsianFonts(const std::string& path, DocumentFormat format)
{
    return mayNeedEastAsianFonts(path, format, kProbeBudget);
}

} // namespace vellumengine
