#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumengine {

// A relationship of a part (or of the package itself) to a part inside the package.
struct PartRelationship {
    std::string type; // what the part is to its source, a URI (".../relationships/comments")
    std::string part; // the part's name, resolved against its source's folder, without a leading '/'
    std::string id;   // how the source part refers to it ("rId3")
};

// The relationships that a relationships part (".rels") of sourcePart holds to parts inside
// the package, in their order. Links outside the package (TargetMode="External") are left
// out. Throws MalformedXml when the relationships part is not well-formed XML.
std::vector<PartRelationship> partRelationships(std::string_view relationshipsXml, const std::string& sourcePart);

// The parts those relationships point to; with typeSuffix, only those whose type ends with it.
std::vector<std::string> relationshipTargets(std::string_view relationshipsXml, const std::string& sourcePart,
                                             std::string_view typeSuffix = {});

// The name of the relationships part of a part: "word/document.xml" ->
// "word/_rels/document.xml.rels"; "" (the package itself) -> "_rels/.rels".
std::string relationshipsPartOf(const std::string& part);

} // namespace vellumengine
