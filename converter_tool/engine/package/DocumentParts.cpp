#include "DocumentParts.h"

#include "PartXml.h"
#include "ZipPackage.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string_view>

namespace vellumengine {

namespace {

// The largest relationships part the engine reads: real ones hold a few kilobytes.
constexpr unsigned long long kLargestRelationships = 4ull << 20;

// The elements of word-processing markup that record a tracked change.
constexpr std::array<std::string_view, 22> kChangeElements = {
    "ins", "del", "moveFrom", "moveTo", "moveFromRangeStart", "moveToRangeStart",
    "rPrChange", "pPrChange", "sectPrChange", "tblPrChange", "tblPrExChange", "tblGridChange",
    "trPrChange", "tcPrChange", "numberingChange", "cellIns", "cellDel", "cellMerge",
    "customXmlInsRangeStart", "customXmlDelRangeStart", "customXmlMoveFromRangeStart", "customXmlMoveToRangeStart",
};

// A comment, and the marks of the text it is anchored to.
constexpr std::array<std::string_view, 4> kCommentElements = {
    "comment", "commentReference", "commentRangeStart", "commentRangeEnd",
};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Looks for the first tracked change or comment in a part.
class ReviewFinder : public XmlVisitor {
public:
    bool startElement(const XmlElement& element) override
    {
        const std::string_view name = element.localName();
        found = (isOneOf(name, kChangeElements) || isOneOf(name, kCommentElements)) &&
                element.space() == XmlNamespace::Word;
        return !found;
    }

    bool found = false;
};

// What a part is to the main document part, by the end of its relationship's type.
bool isOfType(const PartRelationship& r, std::string_view type)
{
    return r.type.size() > type.size() && r.type.ends_with(type) && r.type[r.type.size() - type.size() - 1] == '/';
}

// The parts beside the main one that hold no text of the document, nor its formatting:
// its theme, settings, font list, the data of its custom markup, its list of people and
// the extra data of its comments, and the styles Word 2010 keeps for Word 2007 (which
// LibreOffice does not read). They cannot hold a tracked change or a comment.
constexpr std::array<std::string_view, 10> kPartsWithoutText = {
    "theme", "settings", "webSettings", "fontTable", "customXml", "people",
    "commentsExtended", "commentsIds", "commentsExtensible", "stylesWithEffects",
};

bool mayHoldReviews(const PartRelationship& r)
{
    return std::none_of(kPartsWithoutText.begin(), kPartsWithoutText.end(),
                        [&r](std::string_view type) { return isOfType(r, type); });
}

} // namespace

std::vector<PartRelationship> referredParts(const ZipPackage& zip, const std::string& part)
{
    std::vector<PartRelationship> referred;
    if (const auto relationships = zip.read(relationshipsPartOf(part), kLargestRelationships))
        for (PartRelationship& r : partRelationships(*relationships, part))
            if (std::none_of(referred.begin(), referred.end(),
                             [&r](const PartRelationship& seen) { return seen.part == r.part; }))
                referred.push_back(std::move(r));
    return referred;
}

std::string mainDocumentPart(const ZipPackage& zip)
{
    for (const PartRelationship& r : referredParts(zip, ""))
        if (isOfType(r, "officeDocument"))
            return r.part;
    return "word/document.xml";
}

std::vector<std::string> mainAndReferredParts(const ZipPackage& zip)
{
    const std::string main = mainDocumentPart(zip);
    std::vector<std::string> parts = {main};
    for (const PartRelationship& r : referredParts(zip, main))
        if (r.part != main)
            parts.push_back(r.part);
    return parts;
}

bool needsFreshLibreOffice(const std::string& path, unsigned long long readBudget)
{
    try {
        const ZipPackage zip(path);
        const std::string main = mainDocumentPart(zip);
        std::vector<std::string> parts = {main};
        for (const PartRelationship& r : referredParts(zip, main)) {
            if (isOfType(r, "comments") && zip.contains(r.part))
                return true;
            if (r.part != main && mayHoldReviews(r))
                parts.push_back(r.part);
        }
        unsigned long long read = 0;
        for (const std::string& part : parts) {
            const ZipPackage::Entry* entry = zip.find(part);
            if (!entry || !part.ends_with(".xml"))
                continue;
            read += entry->size;
            if (read > readBudget)
                return true;
            const std::optional<std::string> xml = zip.read(part, entry->size);
            if (!xml || xml->empty())
                continue;
            ReviewFinder finder;
            walkXml(*xml, {&finder});
            if (finder.found)
                return true;
        }
        return false;
    } catch (const MalformedXml&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vellumengine
