/*
 * Answers questions about this system's fonts through fontconfig. A process-wide Installed table,
 * built on the first call of installed(), holds every family name and PostScript name in lower
 * case and serves isInstalledFamily and familyOfPostScriptName. matchedFamily builds a pattern
 * from a family, a language and some characters and asks fontconfig for its best match. It calls
 * installed() first, so FcInit has run before any pattern is made. The unique_ptr deleters free
 * each fontconfig object on every return path, early returns included.
 */
#include "SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vellumengine {

namespace {

// Only ASCII A-Z are folded; bytes of multi-byte UTF-8 characters pass unchanged, so non-ASCII
// names compare case-sensitively.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct CharSetFree {
    void operator()(FcCharSet* s) const { FcCharSetDestroy(s); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};

const char* text(const FcChar8* value)
{
    return reinterpret_cast<const char*>(value);
}

// Every family name and PostScript name of the installed fonts, listed once.
struct Installed {
    std::unordered_set<std::string> families; // lowered
    std::unordered_map<std::string, std::string> familyByPostScriptName; // lowered name -> first family

    // If FcInit fails or a list object cannot be made, both tables stay empty and every family
    // reads as not installed.
    Installed()
    {
        if (!FcInit())
            return;
        const std::unique_ptr<FcPattern, PatternFree> all(FcPatternCreate());
        const std::unique_ptr<FcObjectSet, ObjectSetFree> objects(
            FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, static_cast<char*>(nullptr)));
        if (!all || !objects)
            return;
        const std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, all.get(), objects.get()));
        if (!fonts)
            return;
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            // n walks every family value a font carries, so each of its family names counts as
            // installed.
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
                families.insert(lowered(text(family)));
            FcChar8* postScript = nullptr;
            // Only the first family name is recorded, and emplace keeps the first font seen for a
            // PostScript name that appears more than once.
            if (FcPatternGetString(fonts->fonts[i], FC_POSTSCRIPT_NAME, 0, &postScript) == FcResultMatch &&
                FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                familyByPostScriptName.emplace(lowered(text(postScript)), text(family));
        }
    }
};

const Installed& installed()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const Installed fonts;
    return fonts;
}

struct StringSetFree {
    void operator()(FcStrSet* s) const { FcStrSetDestroy(s); }
};

// The language as fontconfig knows it, as LibreOffice hands it over: the whole tag when
// fontconfig has it ("zh-cn"), else its language alone ("ja" for "ja-JP"), else none.
std::string fontconfigLanguage(std::string_view language)
{
    // Example: "ja_JP" becomes "ja-jp"; if that is unknown, it is cut at the first '-' to "ja". A
    // tag without '-' is left whole by the cut and checked twice. When FcGetLangs gives null,
    // nothing is known and the result is empty.
    const std::unique_ptr<FcStrSet, StringSetFree> known(FcGetLangs());
    std::string tag = lowered(language);
    std::replace(tag.begin(), tag.end(), '_', '-');
    const auto knows = [&known](const std::string& t) {
        return known && FcStrSetMember(known.get(), reinterpret_cast<const FcChar8*>(t.c_str()));
    };
    if (knows(tag))
        return tag;
    tag.resize(std::min(tag.find('-'), tag.size()));
    return knows(tag) ? tag : std::string();
}

} // namespace

bool isInstalledFamily(std::string_view family)
{
    return installed().families.contains(lowered(family));
}

std::string familyOfPostScriptName(std::string_view postScriptName)
{
    const auto& map = installed().familyByPostScriptName;
    const auto found = map.find(lowered(postScriptName));
    return found == map.end() ? std::string() : found->second;
}

std::string matchedFamily(std::string_view family, std::string_view language, std::u32string_view characters)
{
    installed(); // fontconfig started
    const std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    if (!pattern)
        return {};
    const std::string name(family);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (const std::string tag = fontconfigLanguage(language); !tag.empty()) {
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(tag.c_str()));
    }
    // Without characters no charset is added, so coverage plays no part in the match.
    if (!characters.empty()) {
        const std::unique_ptr<FcCharSet, CharSetFree> set(FcCharSetCreate());
        if (!set)
            return {};
        for (const char32_t c : characters)
            FcCharSetAddChar(set.get(), c);
        FcPatternAddCharSet(pattern.get(), FC_CHARSET, set.get());
    }
    // A regular, upright face is asked for, so the match is not drawn towards bold or italic
    // faces.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    // Config substitution must run before default substitution, and both before FcFontMatch; a
    // failed substitution gives an empty result.
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
        return {};
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, PatternFree> match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* matched = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &matched) != FcResultMatch)
        return {};
    // matched points into match, which is destroyed on return, so it is copied into the returned
    // string first.
    return text(matched);
}

} // namespace vellumengine
