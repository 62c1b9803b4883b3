#pragma once

#include <string>
#include <vector>

namespace vellumengine {

class ZipPackage;

// The main document part of a word-processing package, as its package relationships
// name it ("word/document.xml" when they name none), then the parts it refers to inside
// the package, each once: the parts whose content can reach the page.
std::vector<std::string> mainAndReferredParts(const ZipPackage& zip);

// Whether the word-processing package at path is to be laid out by a LibreOffice that
// has seen no other document, rather than by a warm one:
// - it has comments: LibreOfficeKit 7.4 refuses such documents, and a refusal can leave
//   it unable to take the next one;
// - it has tracked changes: LibreOffice colours each author's changes by the order in
//   which the process first met that author, across documents, so a warm LibreOffice
//   would draw them in other colours than a fresh one.
// Both name their authors, which is what is looked for. The main document part and the
// parts it refers to are read, readBudget bytes at most; a package whose parts exceed it
// answers yes. False when the package cannot be read.
bool needsFreshLibreOffice(const std::string& path, unsigned long long readBudget = 64ull << 20);

} // namespace vellumengine
