#pragma once

#include <string>

namespace vellumengine {

// The word-processing formats the engine accepts, told apart by content, never by name.
enum class DocumentFormat {
    WordProcessingML, // an Office Open XML package with a main document part (.docx, .docm, .dotx)
    OpenDocumentText, // an ODF text package (.odt, .ott)
    LegacyWord,       // the binary Word format (.doc)
    RichText,         // RTF
};

// What the content of a file was found to be.
struct Identified {
    DocumentFormat format;
    // Damage found in a package that may not keep LibreOffice from laying the document out
    // (it gets past a damaged part it can do without): what was found, naming the part, to
    // tell when LibreOffice then cannot open it. Empty when none was found.
    std::string damage;
};

// Looks at the file's content and says which format it holds. Throws Error (Kind::Load)
// for an empty file, a file that is not a word-processing document (LibreOffice would
// open any bytes as plain text), a package whose table of contents or content-type list
// is damaged, one that is too large when unpacked, or an encrypted one.
Identified identifyDocument(const std::string& path);

// The file name extension LibreOffice expects for a format, with its dot.
std::string extensionFor(DocumentFormat format);

} // namespace vellumengine
