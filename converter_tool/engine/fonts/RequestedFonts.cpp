/*
 * Works out which families a .docx's printed text asks for and whether each is installed or
 * embedded in the package. requestedFonts finds the main part and, through its relationships, the
 * theme, styles, font table and the header, footer and note parts, then checks their declared
 * sizes against a budget before reading any. The parts are then walked in a fixed order: the
 * theme, because styles name its fonts; the styles, because runs fall back on them; the font
 * table, for embedded families; and last each text part, whose runs resolve a family for every
 * kind of text they print. The resulting uses are merged by family, ignoring case, and package,
 * XML and file errors are rethrown as FontCheckFailed.
 */
#include "RequestedFonts.h"

#include "engine/package/DocumentParts.h"
#include "engine/package/EastAsianText.h"
#include "FontSubstitutes.h"
#include "engine/package/PartXml.h"
#include "SystemFonts.h"
#include "engine/package/ZipPackage.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

namespace vellumengine {

namespace {

// Arrays indexed by slot hold one entry per kind of text; slot and endRun cast between TextScript
// and index, so the enumerators must be 0, 1 and 2.
constexpr std::size_t kScripts = 3;

std::size_t slot(TextScript script)
{
    return static_cast<std::size_t>(script);
}

// A style chain longer than this is a loop (Word's own nest a few deep).
constexpr int kLongestStyleChain = 32;

// A theme's font scheme: the typefaces of its major (headings) and minor (body) fonts.
struct ThemeFonts {
    // Typefaces indexed by slot; each stays empty when the theme names none for that kind of text.
    std::array<std::string, kScripts> major;
    std::array<std::string, kScripts> minor;

    // The typeface a reference names ("minorHAnsi", "majorEastAsia", "minorBidi"), or empty.
    std::string typeface(std::string_view reference) const
    {
        // Both prefixes have five letters, so substr(5) leaves the suffix: "minorHAnsi" gives
        // "HAnsi" and the Latin typeface of the minor scheme. Any other prefix or suffix gives an
        // empty string.
        const std::array<std::string, kScripts>* scheme = nullptr;
        if (reference.starts_with("major"))
            scheme = &major;
        else if (reference.starts_with("minor"))
            scheme = &minor;
        if (!scheme)
            return {};
        const std::string_view which = reference.substr(5);
        if (which == "Ascii" || which == "HAnsi")
            return (*scheme)[slot(TextScript::Latin)];
        if (which == "EastAsia")
            return (*scheme)[slot(TextScript::EastAsian)];
        if (which == "Bidi")
            return (*scheme)[slot(TextScript::Complex)];
        return {};
    }
};

// Collects the typefaces of the drawing namespace's majorFont and minorFont elements. scheme_
// points at the array being filled while one of them is open and depth_ holds its depth, so only
// its direct latin, ea and cs children count; a child with no typeface attribute stores an empty
// name.
class ThemeReader : public XmlVisitor {
public:
    bool startElement(const XmlElement& element) override
    {
        if (element.space() != XmlNamespace::Drawing)
            return true;
        const std::string_view name = element.localName();
        if (name == "majorFont" || name == "minorFont") {
            scheme_ = name == "majorFont" ? &fonts.major : &fonts.minor;
            depth_ = element.depth();
        } else if (scheme_ && element.depth() == depth_ + 1) {
            std::optional<TextScript> script;
            if (name == "latin")
                script = TextScript::Latin;
            else if (name == "ea")
                script = TextScript::EastAsian;
            else if (name == "cs")
                script = TextScript::Complex;
            if (script)
                (*scheme_)[slot(*script)] = std::string(element.attribute(XmlNamespace::None, "typeface").value_or(""));
        }
        return true;
    }
    bool endElement(const XmlElement& element) override
    {
        // Closing the scheme element itself ends collection; closing one of its children at a
        // greater depth does not.
        if (scheme_ && element.depth() == depth_)
            scheme_ = nullptr;
        return true;
    }

    ThemeFonts fonts;

private:
    std::array<std::string, kScripts>* scheme_ = nullptr;
    int depth_ = 0;
};

// The families one set of run properties gives each kind of text; unset where it gives none.
using FontChoice = std::array<std::optional<std::string>, kScripts>;

// Reads an rFonts element: a reference to the theme before a family named outright, as
// Word takes them; a reference to an empty typeface falls back to the name.
void readFonts(const XmlElement& element, const ThemeFonts& theme, FontChoice& choice)
{
    // For each kind of text the theme reference is tried first and the named family second; Latin
    // text reads only the ascii pair, so hAnsi attributes are not read.
    struct Attributes {
        TextScript script;
        std::string_view name;
        std::string_view themeName;
    };
    static constexpr std::array<Attributes, kScripts> kAttributes = {{
        {TextScript::Latin, "ascii", "asciiTheme"},
        {TextScript::EastAsian, "eastAsia", "eastAsiaTheme"},
        {TextScript::Complex, "cs", "cstheme"},
    }};
    for (const Attributes& a : kAttributes) {
        std::string family;
        if (const auto reference = element.attribute(XmlNamespace::Word, a.themeName))
            family = theme.typeface(*reference);
        if (family.empty())
            family = std::string(element.attribute(XmlNamespace::Word, a.name).value_or(""));
        // A kind of text this element names nothing for keeps whatever choice already holds.
        if (!family.empty())
            choice[slot(a.script)] = std::move(family);
    }
}

bool isOn(std::optional<std::string_view> value)
{
    // An absent attribute, or any value outside these three, counts as off.
    return value && (*value == "1" || *value == "true" || *value == "on");
}

struct Style {
    std::string basedOn;
    FontChoice fonts;
};

// The styles part: the document's default run properties, every style's fonts and what it
// is based on, and the default paragraph style.
class StylesReader : public XmlVisitor {
public:
    explicit StylesReader(const ThemeFonts& theme)
        : theme_(theme)
    {
    }

    // Element depths count from the styles root at 0: w:style is 1, w:style/w:rPr is 2 and its
    // w:rFonts is 3; w:docDefaults is 1, w:rPrDefault 2, w:rPr 3 and its w:rFonts or w:lang 4.
    bool startElement(const XmlElement& element) override
    {
        if (element.space() != XmlNamespace::Word)
            return true;
        const std::string_view name = element.localName();
        const int depth = element.depth();
        // Every depth-1 element resets which style and whether the defaults are being read, so
        // properties never leak from one top-level element into the next.
        if (depth == 1) {
            inDefaults_ = name == "docDefaults";
            style_ = nullptr;
            if (name == "style") {
                const std::string id(element.attribute(XmlNamespace::Word, "styleId").value_or(""));
                // operator[] creates the entry, so a repeated styleId fills the same Style and
                // later values overwrite earlier ones per kind of text; a style with no id is
                // stored under "", which fromStyle never looks up.
                style_ = &styles[id];
                // Comparing the optional attribute with "paragraph" is false when the attribute is
                // absent; the first default paragraph style found wins.
                if (element.attribute(XmlNamespace::Word, "type") == "paragraph" &&
                    isOn(element.attribute(XmlNamespace::Word, "default")) && defaultParagraphStyle.empty())
                    defaultParagraphStyle = id;
            }
        } else if (style_ && depth == 2 && name == "basedOn") {
            style_->basedOn = std::string(element.attribute(XmlNamespace::Word, "val").value_or(""));
        } else if (style_ && depth == 3 && name == "rFonts" && inRunProperties_) {
            readFonts(element, theme_, style_->fonts);
        } else if (inDefaults_ && depth == 4 && name == "rFonts" && inRunProperties_) {
            readFonts(element, theme_, defaults);
        } else if (inDefaults_ && depth == 4 && name == "lang" && inRunProperties_) {
            // One w:lang element sets all three languages, an absent attribute leaving that
            // language empty; a later w:lang overwrites all three.
            languages[slot(TextScript::Latin)] = element.attribute(XmlNamespace::Word, "val").value_or("");
            languages[slot(TextScript::EastAsian)] = element.attribute(XmlNamespace::Word, "eastAsia").value_or("");
            languages[slot(TextScript::Complex)] = element.attribute(XmlNamespace::Word, "bidi").value_or("");
        }
        // The run properties of a style (w:style/w:rPr) or of the defaults
        // (w:docDefaults/w:rPrDefault/w:rPr); not those of a change (w:rPrChange).
        if (name == "rPr")
            inRunProperties_ = (style_ && depth == 2) || (inDefaults_ && depth == 3);
        return true;
    }
    bool endElement(const XmlElement& element) override
    {
        if (element.localName() == "rPr")
            inRunProperties_ = false;
        return true;
    }

    FontChoice defaults;
    std::array<std::string, kScripts> languages;
    // std::less<> lets fromStyle look styles up by string_view without building a std::string.
    std::map<std::string, Style, std::less<>> styles;
    std::string defaultParagraphStyle;

private:
    const ThemeFonts& theme_;
    bool inDefaults_ = false;
    bool inRunProperties_ = false;
    Style* style_ = nullptr;
};

// The kind of text a character is set as; nothing for white space, which prints nothing.
std::optional<TextScript> scriptOf(std::uint32_t c)
{
    // Spaces, tabs, line ends, the no-break space, U+2000 to U+200F and the ideographic space
    // print nothing, so they mark no kind of text.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xa0 || (c >= 0x2000 && c <= 0x200f) || c == 0x3000)
        return std::nullopt;
    if (isEastAsianCharacter(c))
        return TextScript::EastAsian;
    if ((c >= 0x0590 && c <= 0x08ff)      // Hebrew, Arabic, Syriac, Thaana, N'Ko, ...
        || (c >= 0x0900 && c <= 0x0dff)   // the Indic scripts, Sinhala
        || (c >= 0x0e00 && c <= 0x0fff)   // Thai, Lao, Tibetan
        || (c >= 0x1000 && c <= 0x109f)   // Myanmar
        || (c >= 0x1780 && c <= 0x17ff)   // Khmer
        || (c >= 0xfb1d && c <= 0xfdff)   // Hebrew and Arabic presentation forms
        || (c >= 0xfe70 && c <= 0xfeff))  // Arabic presentation forms B
        return TextScript::Complex;
    return TextScript::Latin;
}

// Adds c to the sample of characters unless it has it or is full.
void addSample(std::u32string& sample, char32_t c)
{
    // The sample keeps the first distinct characters seen, up to kSampleCharacters; later ones are
    // dropped.
    if (sample.size() < kSampleCharacters && sample.find(c) == std::u32string::npos)
        sample.push_back(c);
}

// Marks the kinds of text that the UTF-8 text holds, and keeps a sample of its East Asian
// and complex characters. A sequence that is not UTF-8 counts as Latin text (LibreOffice
// would draw a replacement character in the Latin font).
void markScripts(std::string_view text, std::array<bool, kScripts>& used, std::array<std::u32string, kScripts>& samples)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Lead byte to sequence length: below 0x80 one byte, 0xC0 to 0xDF two, 0xE0 to 0xEF three,
        // 0xF0 to 0xF7 four; a stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up is
        // invalid.
        const std::size_t length = b < 0x80 ? 1 : b >= 0xf8 ? 0 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 0;
        // An invalid lead byte or a sequence cut off by the end of text marks Latin and moves on
        // by one byte only.
        if (length == 0 || i + length > text.size()) {
            used[slot(TextScript::Latin)] = true;
            ++i;
            continue;
        }
        // For 0xC3 0xA9, 0xC3 masked with 0x1F gives 0x03, then (0x03 << 6) | 0x29 gives 0xE9;
        // continuation bytes are masked but not checked.
        std::uint32_t c = length == 1 ? b : b & (0x7fu >> length);
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3fu);
        if (const auto script = scriptOf(c)) {
            used[slot(*script)] = true;
            if (*script != TextScript::Latin)
                addSample(samples[slot(*script)], c);
        }
        i += length;
    }
}

struct Use {
    std::string family;
    TextScript script;
    std::u32string characters;
};

// The runs of a part that holds text (the document, a header, footer, footnotes or
// endnotes): which family each run's printed text gets. Paragraphs and runs nest (a text
// box's paragraphs sit in a run of the paragraph around it), so both are kept on stacks.
class RunReader : public XmlVisitor {
public:
    RunReader(const ThemeFonts& theme, const StylesReader& styles, std::vector<Use>& uses)
        : theme_(theme), styles_(styles), uses_(uses)
    {
    }

    // Only the nine names isRunMarkup lists, in the Word namespace, affect state. Depths count
    // from each open w:p or w:r: w:pPr is p+1 and w:pStyle p+2; w:rPr and w:t are r+1, w:rFonts
    // and w:rStyle r+2.
    bool startElement(const XmlElement& element) override
    {
        const std::string_view name = element.localName();
        if (!isRunMarkup(name) || element.space() != XmlNamespace::Word)
            return true;
        const int depth = element.depth();
        if (name == "p") {
            paragraphs_.push_back({depth, styles_.defaultParagraphStyle});
        } else if (name == "r") {
            // A new run starts with no style, no fonts of its own and no text seen.
            runs_.push_back({depth, {}, {}, {}, {}});
        } else if (name == "pStyle" && !paragraphs_.empty() && depth == paragraphs_.back().depth + 2) {
            paragraphs_.back().style = element.attribute(XmlNamespace::Word, "val").value_or("");
        } else if (!runs_.empty() && depth == runs_.back().depth + 2 && inRunProperties_) {
            if (name == "rFonts")
                readFonts(element, theme_, runs_.back().fonts);
            else if (name == "rStyle")
                runs_.back().style = element.attribute(XmlNamespace::Word, "val").value_or("");
        } else if (!runs_.empty() && depth == runs_.back().depth + 1) {
            if (name == "rPr")
                inRunProperties_ = true;
            else if (name == "t" || name == "delText")
                inText_ = true;
            else if (name == "sym")
                symbol(element);
        }
        return true;
    }

    bool endElement(const XmlElement& element) override
    {
        const std::string_view name = element.localName();
        if (!isRunMarkup(name) || element.space() != XmlNamespace::Word)
            return true;
        // Text and property flags clear on any closing tag of that name, but a run or paragraph is
        // popped only when the closing depth matches the top of its stack.
        if (name == "rPr")
            inRunProperties_ = false;
        else if (name == "t" || name == "delText")
            inText_ = false;
        else if (name == "r" && !runs_.empty() && runs_.back().depth == element.depth())
            endRun();
        else if (name == "p" && !paragraphs_.empty() && paragraphs_.back().depth == element.depth())
            paragraphs_.pop_back();
        return true;
    }

    bool text(std::string_view characters) override
    {
        // Only characters inside w:t or w:delText of the innermost open run count, so deleted text
        // asks for fonts as well.
        if (inText_ && !runs_.empty())
            markScripts(characters, runs_.back().used, runs_.back().samples);
        return true;
    }

private:
    struct Paragraph {
        int depth;
        std::string style;
    };
    struct Run {
        int depth;
        std::string style;
        FontChoice fonts;
        std::array<bool, kScripts> used{};
        std::array<std::u32string, kScripts> samples;
    };

    static bool isRunMarkup(std::string_view name)
    {
        static constexpr std::array<std::string_view, 9> kNames = {"p", "r", "pStyle", "rPr", "rFonts",
                                                                    "rStyle", "t", "delText", "sym"};
        return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
    }

    // A symbol character names its own font.
    void symbol(const XmlElement& element)
    {
        // The sym element's font is recorded as Latin with no sample, without any style lookup.
        const std::string family(element.attribute(XmlNamespace::Word, "font").value_or(""));
        if (!family.empty())
            uses_.push_back({family, TextScript::Latin, {}});
    }

    // The family of a style chain for one kind of text, if it gives one.
    std::optional<std::string> fromStyle(std::string_view id, std::size_t script) const
    {
        // Follows basedOn links for at most kLongestStyleChain hops and returns the first style
        // that sets this kind of text; an unknown id ends the walk, and a loop such as A based on
        // B based on A ends after 32 hops with nothing.
        for (int hops = 0; !id.empty() && hops < kLongestStyleChain; ++hops) {
            const auto style = styles_.styles.find(id);
            if (style == styles_.styles.end())
                break;
            if (style->second.fonts[script])
                return style->second.fonts[script];
            id = style->second.basedOn;
        }
        return std::nullopt;
    }

    void endRun()
    {
        // The run is moved out before pop_back destroys it.
        const Run run = std::move(runs_.back());
        runs_.pop_back();
        // Empty when the run sits outside any paragraph; a paragraph without pStyle keeps the
        // default paragraph style given when it opened.
        const std::string paragraphStyle = paragraphs_.empty() ? std::string() : paragraphs_.back().style;
        // Each kind of text the run printed resolves separately, in this order: the run's own
        // rFonts, its run style chain, the paragraph style chain, then the document defaults. A
        // run with Latin and Japanese text and only an ascii family of its own gets its East Asian
        // family from the styles. A kind with no family anywhere records nothing.
        for (std::size_t script = 0; script < kScripts; ++script) {
            if (!run.used[script])
                continue;
            std::optional<std::string> family = run.fonts[script];
            if (!family)
                family = fromStyle(run.style, script);
            if (!family)
                family = fromStyle(paragraphStyle, script);
            if (!family)
                family = styles_.defaults[script];
            if (family)
                uses_.push_back({std::move(*family), static_cast<TextScript>(script), run.samples[script]});
        }
    }

    const ThemeFonts& theme_;
    const StylesReader& styles_;
    std::vector<Use>& uses_;
    std::vector<Paragraph> paragraphs_;
    std::vector<Run> runs_;
    bool inRunProperties_ = false;
    bool inText_ = false;
};

// The font table: which families the package carries a font part for.
class FontTableReader : public XmlVisitor {
public:
    explicit FontTableReader(std::vector<PartRelationship> relationships, const ZipPackage& zip)
        : relationships_(std::move(relationships)), zip_(zip)
    {
    }

    // w:font sits at depth 1 under the table root and its embedRegular, embedBold and similar
    // children at depth 2. value_or("") resets family_ for a font with no name, so its embed
    // elements are not credited to the previous font.
    bool startElement(const XmlElement& element) override
    {
        if (element.space() != XmlNamespace::Word)
            return true;
        const std::string_view name = element.localName();
        if (name == "font" && element.depth() == 1)
            family_ = element.attribute(XmlNamespace::Word, "name").value_or("");
        else if (name.starts_with("embed") && element.depth() == 2 && !family_.empty() && carriesPart(element))
            embedded.push_back(family_);
        return true;
    }

    std::vector<std::string> embedded;

private:
    // Whether the element's relationship leads to a part of the package.
    bool carriesPart(const XmlElement& element) const
    {
        // Only a relationship whose id matches and whose target is present in the zip counts; a
        // dangling id makes the font not embedded.
        const std::optional<std::string_view> id = element.attribute(XmlNamespace::PartReferences, "id");
        if (!id)
            return false;
        return std::any_of(relationships_.begin(), relationships_.end(), [&](const PartRelationship& r) {
            return r.id == *id && zip_.contains(r.part);
        });
    }

    std::vector<PartRelationship> relationships_;
    const ZipPackage& zip_;
    std::string family_;
};

bool isOfType(const PartRelationship& r, std::string_view type)
{
    // The relationship type must end with "/" followed by type, so ".../theme" matches "theme"
    // while a type that is exactly "theme", or one ending in "xtheme", does not.
    return r.type.size() > type.size() && r.type.ends_with(type) && r.type[r.type.size() - type.size() - 1] == '/';
}

std::string languageFor(TextScript script, const StylesReader& styles)
{
    // The language comes only from the document defaults' w:lang, not from any run or style, and
    // is empty when those name none.
    return styles.languages[slot(script)];
}

} // namespace

std::vector<RequestedFont> requestedFonts(const std::string& path, std::uint64_t readBudget)
{
    try {
        const ZipPackage zip(path);
        const std::string main = mainDocumentPart(zip);
        std::string theme, styles, fontTable;
        std::vector<std::string> textParts = {main};
        // The first theme, styles and font table relationships win; header, footer and note parts
        // are added in relationship order, skipping any that point back at the main part.
        for (const PartRelationship& r : referredParts(zip, main)) {
            if (isOfType(r, "theme") && theme.empty())
                theme = r.part;
            else if (isOfType(r, "styles") && styles.empty())
                styles = r.part;
            else if (isOfType(r, "fontTable") && fontTable.empty())
                fontTable = r.part;
            else if ((isOfType(r, "header") || isOfType(r, "footer") || isOfType(r, "footnotes") ||
                      isOfType(r, "endnotes")) && r.part != main)
                textParts.push_back(r.part);
        }
        // Every part's declared size against the budget before any is read.
        std::uint64_t total = 0;
        const std::string fontRelationships = fontTable.empty() ? std::string() : relationshipsPartOf(fontTable);
        std::vector<std::string> parts = textParts;
        parts.insert(parts.end(), {theme, styles, fontTable, fontRelationships});
        // Declared sizes of the parts that exist are summed, so a part absent from the zip costs
        // nothing.
        for (const std::string& part : parts)
            if (const ZipPackage::Entry* entry = zip.find(part))
                total += entry->size;
        if (total > readBudget)
            throw FontCheckFailed("its parts are larger than " + std::to_string(readBudget) + " bytes");
        // Passing the declared size as maxSize makes an entry that inflates past what it declares
        // throw TooLarge, keeping the total within the budget checked above. A missing, unnamed or
        // zero-size part reads as nothing.
        const auto read = [&zip](const std::string& part) -> std::optional<std::string> {
            const ZipPackage::Entry* entry = part.empty() ? nullptr : zip.find(part);
            if (!entry || entry->size == 0)
                return std::nullopt;
            return zip.read(part, entry->size);
        };

        // The order is required: StylesReader keeps a reference to themeReader.fonts, and each
        // RunReader keeps references to both readers, so theme and styles must be fully read
        // before any text part and must outlive the readers.
        ThemeReader themeReader;
        if (const auto xml = read(theme))
            walkXml(*xml, {&themeReader});
        StylesReader stylesReader(themeReader.fonts);
        if (const auto xml = read(styles))
            walkXml(*xml, {&stylesReader});
        std::vector<std::string> embedded;
        if (const auto xml = read(fontTable)) {
            const auto relationships = read(relationshipsPartOf(fontTable));
            // Without a relationships part the list is empty, so no family counts as embedded.
            FontTableReader reader(relationships ? partRelationships(*relationships, fontTable)
                                                 : std::vector<PartRelationship>(),
                                   zip);
            walkXml(*xml, {&reader});
            embedded = std::move(reader.embedded);
        }
        // uses collects the runs of every text part in order, main part first, so the merge below
        // keeps document order.
        std::vector<Use> uses;
        for (const std::string& part : textParts)
            if (const auto xml = read(part)) {
                RunReader reader(themeReader.fonts, stylesReader, uses);
                walkXml(*xml, {&reader});
            }

        std::vector<RequestedFont> fonts;
        // The first use of a family decides its script, language, installed and embedded flags.
        // Later uses only add characters, and only when their script matches, so a family seen
        // first for Latin and then for East Asian text yields one Latin entry with no East Asian
        // sample.
        for (Use& use : uses) {
            const auto known = std::find_if(fonts.begin(), fonts.end(),
                                            [&use](const RequestedFont& f) { return sameFamily(f.family, use.family); });
            if (known != fonts.end()) {
                if (known->script == use.script)
                    for (const char32_t c : use.characters)
                        addSample(known->characters, c);
                continue;
            }
            RequestedFont font;
            font.embedded = std::any_of(embedded.begin(), embedded.end(),
                                        [&use](const std::string& e) { return sameFamily(e, use.family); });
            font.installed = isInstalledFamily(use.family);
            font.family = std::move(use.family);
            font.script = use.script;
            font.language = languageFor(use.script, stylesReader);
            font.characters = std::move(use.characters);
            fonts.push_back(std::move(font));
        }
        return fonts;
    } catch (const FontCheckFailed&) {
        throw;
    } catch (const MalformedXml& e) {
        throw FontCheckFailed(std::string("a part ") + e.what());
    } catch (const ZipPackage::Damaged& e) {
        throw FontCheckFailed(e.what());
    } catch (const ZipPackage::TooLarge& e) {
        throw FontCheckFailed(e.what());
    } catch (const std::system_error& e) {
        throw FontCheckFailed(e.what());
    }
}

} // namespace vellumengine
