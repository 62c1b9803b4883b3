#include "DocumentParts.h"

#include "PackageRelationships.h"
#include "ZipPackage.h"

#include <algorithm>
#include <exception>

namespace vellumengine {

std::string mainDocumentPart(const ZipPackage& zip)
{
    const std::vector<std::string> targets = partsReferredToBy(zip, "", "/officeDocument");
    return targets.empty() ? std::string("word/document.xml") : targets.front();
}

std::vector<std::string> partsReferredToBy(const ZipPackage& zip, const std::string& part,
                                           const std::string& typeSuffix)
{
    std::vector<std::string> parts;
    if (const auto relationships = zip.read(relationshipsPartOf(part), kLargestRelationships))
        for (const std::string& target : relationshipTargets(*relationships, part, typeSuffix))
            if (std::find(parts.begin(), parts.end(), target) == parts.end())
                parts.push_back(target);
    return parts;
}

bool carriesComments(const std::string& path)
{
    try {
        const ZipPackage zip(path);
        const std::vector<std::string> comments = partsReferredToBy(zip, mainDocumentPart(zip), "/comments");
        return std::any_of(comments.begin(), comments.end(),
                           [&zip](const std::string& part) { return zip.contains(part); });
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vellumengine
