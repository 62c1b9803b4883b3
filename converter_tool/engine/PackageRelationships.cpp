/*
 * Follows a zip package's relationship links by scanning text, not parsing XML.
 * relationshipTargets walks each tag of a .rels document and keeps internal Relationship elements.
 * It reads their attributes through xmlAttribute and turns each Target into a root-relative part
 * name through resolve. relationshipsPartOf names a part's .rels part, and nothing is kept between
 * calls.
 */
#include "PackageRelationships.h"

namespace vellumengine {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Joins a relative target to a folder ("word/") and folds "." and ".." away.
std::string resolve(const std::string& folder, std::string_view target)
{
    std::vector<std::string> parts;
    // A leading '/' means a path from the package root, so folder is ignored.
    const std::string whole = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
    std::size_t start = 0;
    // The loop runs one step past the last slash to take the final piece. Folder "word/" and
    // target "../media/a.png" give pieces word, .., media and a.png, and the name "media/a.png".
    while (start <= whole.size()) {
        const std::size_t slash = std::min(whole.find('/', start), whole.size());
        const std::string piece = whole.substr(start, slash - start);
        if (piece == "..") {
            // A ".." at the root is dropped rather than climbing out of the package.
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

} // namespace

std::string xmlAttribute(std::string_view tag, std::string_view name)
{
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        // Requiring whitespace before the name skips matches inside longer words. When searching
        // for "Target", a match in "TargetMode" is then skipped because '=' does not follow it.
        const bool startsWord = at > 0 && isSpace(tag[at - 1]);
        std::size_t p = at + name.size();
        while (p < tag.size() && isSpace(tag[p]))
            ++p;
        if (!startsWord || p >= tag.size() || tag[p] != '=')
            continue;
        ++p;
        while (p < tag.size() && isSpace(tag[p]))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            continue;
        // The value ends at the next quote of the kind it opened with, and an unclosed value
        // yields empty.
        const std::size_t close = tag.find(tag[p], p + 1);
        if (close == std::string_view::npos)
            return {};
        return std::string(tag.substr(p + 1, close - p - 1));
    }
    return {};
}

std::vector<std::string> relationshipTargets(std::string_view xml, const std::string& sourcePart,
                                             std::string_view typeSuffix)
{
    const std::size_t slash = sourcePart.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1);
    std::vector<std::string> targets;
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        const std::size_t end = xml.find('>', at);
        if (end == std::string_view::npos)
            break;
        const std::string_view tag = xml.substr(at, end - at);
        // "<Relationship" is 13 characters, so requiring whitespace at index 13 excludes the
        // "<Relationships" root.
        const bool isRelationship = tag.starts_with("<Relationship") && tag.size() > 13 && isSpace(tag[13]);
        if (!isRelationship || xmlAttribute(tag, "TargetMode") == "External")
            continue;
        if (!typeSuffix.empty() && !xmlAttribute(tag, "Type").ends_with(typeSuffix))
            continue;
        const std::string target = xmlAttribute(tag, "Target");
        if (!target.empty())
            targets.push_back(resolve(folder, target));
    }
    return targets;
}

std::string relationshipsPartOf(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

} // namespace vellumengine
