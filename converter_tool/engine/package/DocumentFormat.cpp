#include "DocumentFormat.h"

#include "CompoundFile.h"
#include "engine/VellumEngine.h"
#include "PartXml.h"
#include "ZipPackage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

namespace vellumengine {

namespace {

constexpr std::size_t kLargestContentTypes = 4u << 20;
constexpr std::string_view kNotWordProcessing = "not a word-processing document";
constexpr std::string_view kTooLarge = "too large when unpacked";

// What a package may unpack to before LibreOffice is given it. LibreOffice inflates
// every part it reads in full and builds the document from it in memory, many times
// the part's size, so these bound the memory a document can claim; and every entry is
// inflated once here (about 100 MB a second), so they bound that time too. The largest
// document of our test corpus unpacks to 15 MB (its largest part 12.6 MB) and packs
// its parts at most 94 to 1; real Word files stay far below both.
struct UnpackLimits {
    std::uint64_t total = 256ull << 20;   // all entries together, pictures included
    std::uint64_t xmlPart = 128ull << 20; // one XML part (what LibreOffice parses in one go)
    // Entries above ratioFrom bytes may pack at most this many to 1; a zip bomb packs a
    // thousand to 1, real XML a few dozen.
    std::uint64_t ratio = 200;
    std::uint64_t ratioFrom = 1ull << 20;
};

// Content types of the main part of a word-processing package: document, template, and
// their macro-enabled forms.
constexpr std::array<std::string_view, 4> kMainPartTypes = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    "application/vnd.ms-word.document.macroEnabled.main+xml",
    "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
};

constexpr std::array<std::string_view, 2> kOdfTextTypes = {
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.text-template",
};

[[noreturn]] void refuse(std::string_view cause)
{
    throw Error(Error::Kind::Load, std::string(cause));
}

bool isXmlPart(const std::string& name)
{
    return name.ends_with(".xml") || name.ends_with(".rels");
}

bool isMainPartType(std::string_view type)
{
    for (std::string_view t : kMainPartTypes)
        if (type == t)
            return true;
    return false;
}

// The most that entry may really unpack to, with `before` bytes unpacked from the entries
// before it, by the limits.
std::uint64_t mostUnpacked(const ZipPackage::Entry& e, std::uint64_t before, const UnpackLimits& limits)
{
    std::uint64_t most = limits.total - std::min(before, limits.total);
    if (isXmlPart(e.name))
        most = std::min(most, limits.xmlPart);
    // Above ratioFrom it may pack at most ratio to 1, as the declared size is judged.
    return std::min(most, std::max(limits.ratioFrom, e.compressedSize * limits.ratio + limits.ratio - 1));
}

// Refuses a package whose entries would unpack to more than the limits allow, by what
// they declare and then by what they really inflate to (libzip's reader, like
// LibreOffice's, would otherwise go on past a declared size that lies). Returns the first
// damage found on the way (a declared size that cannot be true, a part that fails its
// checksum, does not unpack, or holds more or less than it declares; else local headers
// that disagree with the table of contents), or nothing.
std::string checkUnpackedSize(const ZipPackage& zip, const UnpackLimits& limits = {})
{
    std::string damage;
    const auto found = [&damage](const std::string& what) {
        if (damage.empty())
            damage = what;
    };
    // What the entries declare, where it can be true: a size that the stored bytes
    // cannot hold is damage, not a claim to judge.
    std::uint64_t total = 0;
    for (const ZipPackage::Entry& e : zip.entries()) {
        if (!e.sizeCanBeTrue()) {
            found("part " + e.name + " declares " + std::to_string(e.size) + " bytes, more than its " +
                  std::to_string(e.compressedSize) + " stored bytes can hold");
            continue;
        }
        if (e.size > limits.total)
            refuse(kTooLarge);
        total += e.size;
        const bool packedTooTightly = e.size > limits.ratioFrom && e.size / limits.ratio > e.compressedSize;
        if (total > limits.total || (isXmlPart(e.name) && e.size > limits.xmlPart) || packedTooTightly)
            refuse(kTooLarge);
    }
    // What they really hold: an entry may go past its declared size as far as the limits
    // would have let it declare.
    std::uint64_t unpacked = 0;
    for (std::size_t i = 0; i < zip.entries().size(); ++i) {
        const ZipPackage::Inflated inflated = zip.inflateToEnd(i, mostUnpacked(zip.entries()[i], unpacked, limits));
        if (inflated.outcome == ZipPackage::Inflated::Outcome::BeyondLimit)
            refuse(kTooLarge);
        unpacked += inflated.size;
        if (!inflated.found.empty())
            found(inflated.found);
    }
    if (!zip.localHeadersAgree())
        found("the package's local headers disagree with its table of contents");
    return damage;
}

// The first entry of a content-type list that gives a main document part its type: a
// default for an extension, or an override for one part (whose name it keeps).
class MainPartEntry : public XmlVisitor {
public:
    bool startElement(const XmlElement& element) override
    {
        const bool isOverride = element.is(XmlNamespace::ContentTypes, "Override");
        const bool isDefault = element.is(XmlNamespace::ContentTypes, "Default");
        if (!(isOverride || isDefault))
            return true;
        const std::optional<std::string_view> type = element.attribute(XmlNamespace::None, "ContentType");
        if (!type || !isMainPartType(*type))
            return true;
        found = true;
        byExtension = isDefault;
        if (isOverride)
            part = element.attribute(XmlNamespace::None, "PartName").value_or(std::string_view());
        return false;
    }

    bool found = false;
    bool byExtension = false;
    std::string part;
};

// Checks the content-type list of a package for a main document part that is present.
void checkWordProcessingPackage(const ZipPackage& zip, const std::string& contentTypes)
{
    MainPartEntry entry;
    try {
        walkXml(contentTypes, {&entry});
    } catch (const MalformedXml& e) {
        refuse(std::string("damaged document: part [Content_Types].xml ") + e.what());
    }
    if (!entry.found)
        refuse(kNotWordProcessing);
    if (entry.byExtension)
        return; // the main part is named by extension; its name is in the relationships
    std::string part = entry.part;
    if (part.starts_with('/'))
        part.erase(0, 1);
    if (!zip.contains(part))
        refuse("damaged document: its main part " + part + " is missing");
}

Identified identifyPackage(const std::string& path)
{
    try {
        ZipPackage zip(path);
        const std::string damage = checkUnpackedSize(zip);
        if (const auto mimetype = zip.read("mimetype", 256)) {
            for (std::string_view t : kOdfTextTypes)
                if (*mimetype == t)
                    return {DocumentFormat::OpenDocumentText, damage};
            refuse(kNotWordProcessing);
        }
        const auto contentTypes = zip.read("[Content_Types].xml", kLargestContentTypes);
        if (!contentTypes)
            refuse(kNotWordProcessing);
        checkWordProcessingPackage(zip, *contentTypes);
        return {DocumentFormat::WordProcessingML, damage};
    } catch (const ZipPackage::Damaged& e) {
        refuse(std::string("damaged document: ") + e.what());
    } catch (const ZipPackage::TooLarge&) {
        refuse(kTooLarge);
    }
}

Identified identifyCompoundFile(const std::string& path)
{
    std::set<std::string> names;
    try {
        names = compoundFileEntryNames(path);
    } catch (const std::runtime_error& e) {
        refuse(std::string("damaged document: ") + e.what());
    }
    if (names.count("EncryptedPackage") || names.count("EncryptionInfo"))
        refuse("the document is password-protected");
    if (names.count("WordDocument"))
        return {DocumentFormat::LegacyWord, {}};
    refuse(kNotWordProcessing);
}

} // namespace

Identified identifyDocument(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        refuse("cannot read the file");
    std::array<char, 8> head{};
    in.read(head.data(), head.size());
    const std::string_view start(head.data(), static_cast<std::size_t>(in.gcount()));
    if (start.empty())
        refuse("the file is empty");
    in.close();

    try {
        if (start.starts_with("PK\x03\x04") || start.starts_with("PK\x05\x06"))
            return identifyPackage(path);
        if (start == std::string_view("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8))
            return identifyCompoundFile(path);
        if (start.starts_with("{\\rtf"))
            return {DocumentFormat::RichText, {}};
    } catch (const std::system_error& e) {
        refuse(std::string("cannot read the file: ") + e.code().message());
    }
    refuse(kNotWordProcessing);
}

std::string extensionFor(DocumentFormat format)
{
    switch (format) {
    case DocumentFormat::WordProcessingML:
        return ".docx";
    case DocumentFormat::OpenDocumentText:
        return ".odt";
    case DocumentFormat::LegacyWord:
        return ".doc";
    case DocumentFormat::RichText:
        return ".rtf";
    }
    return {};
}

} // namespace vellumengine
