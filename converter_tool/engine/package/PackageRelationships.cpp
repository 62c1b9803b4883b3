/*
 * Turns a part's relationships XML into part names inside the package. RelationshipReader walks
 * the relationships part once, keeping internal targets resolved against the source part's folder.
 * partRelationships and relationshipTargets run that walk and return its findings, and
 * relationshipsPartOf gives the name of the relationships part to read for a part. Like every
 * walk, an empty or malformed relationships part throws MalformedXml.
 */
#include "PackageRelationships.h"

#include "PartXml.h"

namespace vellumengine {

namespace {

// Joins a relative target to a folder ("word/") and folds "." and ".." away.
std::string resolve(const std::string& folder, std::string_view target)
{
    // Each folder step that survives, in order. A ".." removes the step before it, and a ".." with
    // nothing before it is dropped: "word/" with "../../a.xml" gives "a.xml".
    std::vector<std::string> parts;
    // A target starting with '/' is taken from the package root and the folder is not used.
    const std::string whole = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
    std::size_t start = 0;
    // The loop runs while start <= size so that the text after the last slash is a piece too.
    // Empty pieces, from "//" or a trailing '/', are skipped.
    while (start <= whole.size()) {
        const std::size_t slash = std::min(whole.find('/', start), whole.size());
        const std::string piece = whole.substr(start, slash - start);
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    std::string name;
    for (const std::string& p : parts)
        name += (name.empty() ? "" : "/") + p;
    return name;
}

// Collects the Relationship elements of a relationships part.
class RelationshipReader : public XmlVisitor {
public:
    explicit RelationshipReader(const std::string& sourcePart)
    {
        const std::size_t slash = sourcePart.rfind('/');
        // The folder keeps its trailing slash so that resolve can append the target directly:
        // "word/document.xml" gives "word/". The package itself ("") gives "".
        folder_ = slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1);
    }

    bool startElement(const XmlElement& element) override
    {
        if (!element.is(XmlNamespace::Relationships, "Relationship"))
            return true;
        if (element.attribute(XmlNamespace::None, "TargetMode") == "External")
            return true;
        // A relationship with no Target, or an empty one, names no part and is skipped. A missing
        // Type or Id becomes "".
        const std::string target(element.attribute(XmlNamespace::None, "Target").value_or(std::string_view()));
        if (!target.empty())
            found.push_back({std::string(element.attribute(XmlNamespace::None, "Type").value_or(std::string_view())),
                             resolve(folder_, target),
                             std::string(element.attribute(XmlNamespace::None, "Id").value_or(std::string_view()))});
        // Always true: every relationship in the part is collected.
        return true;
    }

    std::vector<PartRelationship> found;

private:
    std::string folder_;
};

} // namespace

std::vector<PartRelationship> partRelationships(std::string_view xml, const std::string& sourcePart)
{
    RelationshipReader reader(sourcePart);
    walkXml(xml, {&reader});
    return std::move(reader.found);
}

std::vector<std::string> relationshipTargets(std::string_view xml, const std::string& sourcePart,
                                             std::string_view typeSuffix)
{
    std::vector<std::string> targets;
    // An empty typeSuffix matches every type, because every string ends with "".
    for (PartRelationship& r : partRelationships(xml, sourcePart))
        if (r.type.ends_with(typeSuffix))
            targets.push_back(std::move(r.part));
    return targets;
}

std::string relationshipsPartOf(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    // A part at the package root: "a.xml" gives "_rels/a.xml.rels".
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

} // namespace vellumengine
