#pragma once

#include <string>
#include <vector>

namespace vellumengine {

class ZipPackage;

// The largest relationships part the engine reads: real ones hold a few kilobytes.
inline constexpr unsigned long long kLargestRelationships = 4ull << 20;

// The main document part of a word-processing package, as its package relationships
// name it ("word/document.xml" when they name none).
std::string mainDocumentPart(const ZipPackage& zip);

// The parts that the main document part refers to inside the package, each once; with
// typeSuffix, only the relationships whose Type ends with it.
std::vector<std::string> partsReferredToBy(const ZipPackage& zip, const std::string& part,
                                           const std::string& typeSuffix = {});

// Whether the word-processing package at path has comments (a comments part that its
// main document refers to). LibreOfficeKit 7.4 refuses such documents, and a refusal
// can leave it unable to take the next one. False when the package cannot be read.
bool carriesComments(const std::string& path);

} // namespace vellumengine
