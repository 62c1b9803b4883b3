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

// Looks at the file's content and says which format it holds. Throws Error (Kind::Load)
// for an empty file, a file that is not a word-processing document (LibreOffice would
// open any bytes as plain text), a damaged package, or an encrypted one.
DocumentFormat identifyDocument(const std::string& path);

// The file name extension LibreOffice expects for a format, with its dot.
std::string extensionFor(DocumentFormat format);

} // namespace vellumengine
