#pragma once

namespace vellumengine {

class PrivateFolder;

// Hides the Chinese, Japanese and Korean fonts from this process (and the programs it
// starts): writes a font configuration into folder that takes the user's own one as it
// is and rejects every font made for those languages, and points FONTCONFIG_FILE at it.
// Must come before LibreOffice starts.
void hideEastAsianFonts(const PrivateFolder& folder);

} // namespace vellumengine
