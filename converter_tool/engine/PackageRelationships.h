#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumengine {

// The value of attribute name inside one XML start tag (without its '>'), or empty.
std::string xmlAttribute(std::string_view tag, std::string_view name);

// The part names that a relationships part (".rels") of sourcePart points to inside the
// package, resolved against sourcePart's folder, without a leading '/'. Links outside
// the package (TargetMode="External") are left out. With typeSuffix, only relationships
// whose Type ends with it.
std::vector<std::string> relationshipTargets(std::string_view relationshipsXml, const std::string& sourcePart,
                                             std::string_view typeSuffix = {});

// The name of the relationships part of a part: "word/document.xml" ->
// "word/_rels/document.xml.rels"; "" (the package itself) -> "_rels/.rels".
std::string relationshipsPartOf(const std::string& part);

} // namespace vellumengine
