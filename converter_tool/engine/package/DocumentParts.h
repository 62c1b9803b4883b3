#pragma once

#include "PackageRelationships.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellumengine {

class ZipPackage;

// The most the engine's probes read of a document's parts, together, each probe on its
// own. A real document's text, headers, notes, lists and styles come to a few megabytes
// (the largest of our test corpus to 13 MB); a package whose parts declare more is not
// read, and one whose parts hold more than they declare is damaged.
inline constexpr std::uint64_t kPartsReadBudget = 64ull << 20;

// The main document part of a word-processing package, as its package relationships name
// it ("word/document.xml" when they name none).
std::string mainDocumentPart(const ZipPackage& zip);

// The relationships of part ("" for the package itself) to parts inside the package, each
// part once, in their order.
std::vector<PartRelationship> referredParts(const ZipPackage& zip, const std::string& part);

// The main document part, then the parts it refers to inside the package, each once: the
// parts whose content can reach the page. The functions above and this one throw
// MalformedXml when a relationships part they read is not well-formed XML.
std::vector<std::string> mainAndReferredParts(const ZipPackage& zip);

// Whether the word-processing package at path is to be laid out by a LibreOffice that
// has seen no other document, rather than by a warm one:
// - it has comments: LibreOfficeKit 7.4 refuses such documents, and a refusal can leave
//   it unable to take the next one;
// - it has tracked changes: LibreOffice colours each author's changes by the order in
//   which the process first met that author, across documents, so a warm LibreOffice
//   would draw them in other colours than a fresh one.
// Comments are a comments part that the main document part refers to, or a comment or
// a reference to one in any part read; tracked changes are their elements (an insertion,
// deletion or move, a changed property of a run, paragraph, section, table, row or cell,
// a changed list, a cell inserted, deleted or merged, custom markup inserted, deleted or
// moved), in whatever namespace prefix a writer gave them. An author's name on its own
// (a list of the document's people) is neither. The main document part and the parts it
// refers to that can hold its text or formatting (not its theme, settings, font list,
// custom data, people or the extra data of its comments) are read, readBudget bytes at
// most; a package whose parts exceed it, or one whose XML is not well-formed, answers yes.
// False when the package cannot be read.
bool needsFreshLibreOffice(const std::string& path, unsigned long long readBudget = kPartsReadBudget);

} // namespace vellumengine
