#include "DocumentParts.h"

#include "PackageRelationships.h"
#include "ZipPackage.h"

#include <algorithm>
#include <exception>
#include <optional>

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

bool needsFreshLibreOffice(const std::string& path, unsigned long long readBudget)
{
    try {
        const ZipPackage zip(path);
        const std::string main = mainDocumentPart(zip);
        const std::vector<std::string> comments = partsReferredToBy(zip, main, "/comments");
        if (std::any_of(comments.begin(), comments.end(), [&zip](const std::string& part) { return zip.contains(part); }))
            return true;
        std::vector<std::string> parts = partsReferredToBy(zip, main);
        parts.insert(parts.begin(), main);
        unsigned long long read = 0;
        for (const std::string& part : parts) {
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
