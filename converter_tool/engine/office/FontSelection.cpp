/*
 * Hides Chinese, Japanese and Korean fonts by writing a private fontconfig file. The file includes
 * the current configuration (FONTCONFIG_FILE, or /etc/fonts/fonts.conf when that is unset or
 * empty) and rejects fonts for the listed languages. FONTCONFIG_FILE is then pointed at it for
 * this process.
 */
#include "FontSelection.h"

#include "PrivateFolder.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace vellumengine {

namespace {

// Escapes only &, < and >, which is enough for element text; quotes are left as they are.
std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

void hideEastAsianFonts(const PrivateFolder& folder)
{
    const char* current = std::getenv("FONTCONFIG_FILE");
    const std::string base = current && *current ? current : "/etc/fonts/fonts.conf";
    const std::string path = folder.file("fonts.conf");
    std::ofstream conf(path, std::ios::trunc);
    conf << "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            "<fontconfig>\n"
            "  <include ignore_missing=\"yes\">" << xmlEscaped(base) << "</include>\n"
            "  <selectfont><rejectfont>\n";
    // Each tag becomes a rejectfont pattern on fontconfig's lang property.
    for (const char* language : {"ja", "ko", "zh-cn", "zh-tw", "zh-hk"})
        conf << "    <pattern><patelt name=\"lang\"><string>" << language << "</string></patelt></pattern>\n";
    conf << "  </rejectfont></selectfont>\n"
            "</fontconfig>\n";
    conf.close();
    // If the file could not be written, FONTCONFIG_FILE keeps its old value.
    if (!conf)
        return; // every font stays visible: slower, never wrong
    ::setenv("FONTCONFIG_FILE", path.c_str(), 1);
}

} // namespace vellumengine
