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

// The parts that part refers to inside the package ("" for the package itself), each once; with
// typeSuffix, only the relationships whose Type ends with it.
std::vector<std::string> partsReferredToBy(const ZipPackage& zip, const std::string& part,
                                           const std::string& typeSuffix = {});

// Whether the word-processing package at path is to be laid out by a LibreOffice that
// has seen no other document, rather than by a warm one:
// - it has comments (a comments part that its main document refers to): LibreOfficeKit
//   7.4 refuses such documents, and a refusal can leave it unable to take the next one;
// - it names authors (tracked changes, comments): LibreOffice colours each author's
//   changes by the order in which the process first met that author, across documents,
//   so a warm LibreOffice would draw them in other colours than a fresh one.
// The main document part and the parts it refers to are read, readBudget bytes at most;
// a package whose parts exceed it answers yes. False when the package cannot be read.
bool needsFreshLibreOffice(const std::string& path, unsigned long long readBudget = 64ull << 20);

} // namespace vellumengine
