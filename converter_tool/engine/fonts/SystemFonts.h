#pragma once

#include <string>
#include <string_view>
#include <string>

namespace vellumengine {

// The fonts of this system as fontconfig lists them, read once per process (LibreOffice
// too reads them once, as it starts). Safe from several threads.

// Whether fontconfig lists a font with this family among its family names (any case).
bool isInstalledFamily(std::string_view family);

// The family of the installed font with this PostScript name ("LiberationSans-Bold" ->
// "Liberation Sans"), or empty when no installed font has it.
std::string familyOfPostScriptName(std::string_view postScriptName);

// The family fontconfig's match gives for the family name with text in language (a
// fontconfig or BCP 47 tag, "en-US"; empty for none), as LibreOffice asks fontconfig for a
// family it does not have; with characters, a font that has them all before one that
// lacks some, as LibreOffice's glyph fallback gives a font that has them. Empty when
// fontconfig gives nothing.
std::string matchedFamily(std::string_view family, std::string_view language, std::u32string_view characters = {});

} // namespace vellumengine
