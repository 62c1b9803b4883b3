#pragma once

#include "DocumentFormat.h"

#include <cstdint>
#include <string>

namespace vellumengine {

// Whether LibreOffice may need Chinese, Japanese or Korean fonts for a document: text in
// those scripts, list numbering it writes in them, or such a font named for Latin text.
// Only then are the large East Asian fonts worth their loading, a fifth of LibreOffice's
// start-up. Names that do not reach the page (style names, alternative font names, the
// East Asian font of a document without East Asian text, names and descriptions of
// drawings) do not count. Elements and attributes are known by their namespace, whatever
// prefix the writer gave it. Any doubt (another format, a part that cannot be read or is
// not well-formed XML, bytes that are not UTF-8) answers yes. Only the main document part
// and the parts it refers to are read, within a byte budget: a package whose parts exceed
// it answers yes without reading them.
bool mayNeedEastAsianFonts(const std::string& path, DocumentFormat format);
bool mayNeedEastAsianFonts(const std::string& path, DocumentFormat format, std::uint64_t budget);

// Whether code point c belongs to the Han, Kana, Hangul, Bopomofo or Yi scripts, or is
// punctuation or a full-width form that goes with them.
bool isEastAsianCharacter(std::uint32_t c);

// How one XML part of a package is looked at.
enum class PartKind {
    Content, // the document, its headers, footers, notes, comments, lists, styles, charts
    Theme,   // a theme: only the fonts it gives Latin text count
    Ignored, // font table, settings, properties, glossary: nothing on the page
};

PartKind partKind(const std::string& name);

// The test on one XML part; an empty part holds nothing.
bool mayNeedEastAsianFonts(const std::string& xml, PartKind kind);

} // namespace vellumengine
