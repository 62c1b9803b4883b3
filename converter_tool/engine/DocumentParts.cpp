#include "DocumentParts.h"

#include "PackageRelationships.h"
#include "ZipPackage.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace vellumengine {

namespace {

// The largest relationships part the engine reads: real ones hold a few kilobytes.
constexpr unsigned long long kLargestRelationships = 4ull << 20;

// The parts that part refers to inside the package ("" for the package itself), each
// once; with typeSuffix, only the relationships whose Type ends with it.
std::vector<std::string> partsReferredToBy(const ZipPackage& zip, const std::string& part,
                                           const std::string& typeSuffix = {})
{
    std::vector<std::string> parts;
    if (const auto relationships = zip.read(relationshipsPartOf(part), kLargestRelationships))
        for (const std::string& target : relationshipTargets(*relationships, part, typeSuffix))
            if (std::find(parts.begin(), parts.end(), target) == parts.end())
                parts.push_back(target);
    return parts;
}

std::string mainDocumentPart(const ZipPackage& zip)
{
    const std::vector<std::string> targets = partsReferredToBy(zip, "", "/officeDocument");
    return targets.empty() ? std::string("word/document.xml") : targets.front();
}

} // namespace

std::vector<std::string> mainAndReferredParts(const ZipPackage& zip)
{
    const std::string main = mainDocumentPart(zip);
    std::vector<std::string> parts = {main};
    for (const std::string& target : partsReferredToBy(zip, main))
        if (target != main)
            parts.push_back(target);
    return parts;
}

bool needsFreshLibreOffice(const std::string& path, unsigned long long readBudget)
{
    try {
        const ZipPackage zip(path);
        // Comments and tracked changes alike name their author ("w:author" is required on
        // both), and the comments part is among the parts the main part refers to.
        unsigned long long read = 0;
        for (const std::string& part : mainAndReferredParts(zip)) {
            const ZipPackage::Entry* entry = zip.find(part);
            if (!entry || !part.ends_with(".xml"))
                continue;
            read += entry->size;
            if (read > readBudget)
                return true;
            const std::optional<std::string> xml = zip.read(part, entry->size);
            if (xml && xml->find("w:author=") != std::string::npos)
                return true;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vellumengine
