/*
 * Wraps libxml2's streaming text reader so that visitors see a part's elements, end tags and text
 * in one pass. PartXml owns the reader and stops on the first namespace error, DTD or entity.
 * XmlElement and XmlAttribute are views over whatever node the reader currently stands on, so they
 * are only meaningful inside the visitor call that received them. Namespace URIs are mapped to
 * XmlNamespace values through kKnownNamespaces, with a cache kept per reader.
 */
#include "PartXml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <array>
#include <climits>
#include <mutex>
#include <new>

namespace vellumengine {

namespace {

struct KnownNamespace {
    std::string_view uri;
    XmlNamespace space;
};

constexpr std::array<KnownNamespace, 19> kKnownNamespaces = {{
    {"http://schemas.openxmlformats.org/package/2006/content-types", XmlNamespace::ContentTypes},
    {"http://schemas.openxmlformats.org/package/2006/relationships", XmlNamespace::Relationships},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", XmlNamespace::PartReferences},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", XmlNamespace::PartReferences},
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", XmlNamespace::Word},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", XmlNamespace::Word},
    {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", XmlNamespace::WordDrawing},
    {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing", XmlNamespace::WordDrawing},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", XmlNamespace::Drawing},
    {"http://purl.oclc.org/ooxml/drawingml/main", XmlNamespace::Drawing},
    {"http://schemas.openxmlformats.org/drawingml/2006/picture", XmlNamespace::Picture},
    {"http://purl.oclc.org/ooxml/drawingml/picture", XmlNamespace::Picture},
    {"http://schemas.microsoft.com/office/word/2010/wordprocessingShape", XmlNamespace::WordShape},
    {"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup", XmlNamespace::WordGroup},
    {"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas", XmlNamespace::WordCanvas},
    {"http://schemas.openxmlformats.org/drawingml/2006/chartDrawing", XmlNamespace::ChartDrawing},
    {"http://purl.oclc.org/ooxml/drawingml/chartDrawing", XmlNamespace::ChartDrawing},
    {"http://schemas.microsoft.com/office/drawing/2008/diagram", XmlNamespace::DiagramDrawing},
    {"http://openoffice.org/2001/registry", XmlNamespace::Registry},
}};

// The reader's settings for input nobody vouches for: entities stay references (libxml2
// then expands none into the text), no document type definition or external entity is
// loaded, nothing comes from the network, CDATA is text. libxml2's limits stay in force
// (no XML_PARSE_HUGE).
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

// libxml2 returns null where there is no value; that becomes an empty view.
std::string_view view(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// xmlInitParser runs once per process, even when readers are created from several threads at once.
void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

XmlNamespace namespaceOf(std::string_view uri)
{
    // An empty URI means the node is in no namespace. A URI not in the table reads as Other, so
    // unknown namespaces never match any known one.
    if (uri.empty())
        return XmlNamespace::None;
    for (const KnownNamespace& known : kKnownNamespaces)
        if (known.uri == uri)
            return known.space;
    return XmlNamespace::Other;
}

// --- XmlElement --------------------------------------------------------------------------

XmlNamespace XmlAttribute::space() const
{
    // The reader stands on this attribute while a visitor looks at it, so the current node's
    // namespace is the attribute's own. An unprefixed attribute is in no namespace and gives None.
    return part_.spaceOfCurrentNode();
}

XmlNamespace XmlElement::space() const
{
    // The answer is cached in space_, so later calls give the same value wherever the reader has
    // moved since.
    if (!space_) {
        // Asked while a visitor looks at one of its attributes, the reader stands on that
        // attribute: the element is its parent.
        xmlTextReaderPtr reader = part_.reader_;
        if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ATTRIBUTE) {
            const xmlNode* element = xmlTextReaderCurrentNode(reader)->parent;
            space_ = element && element->ns ? namespaceOf(view(element->ns->href)) : XmlNamespace::None;
        } else {
            space_ = part_.spaceOfCurrentNode();
        }
    }
    return *space_;
}

std::optional<std::string_view> XmlElement::attribute(XmlNamespace space, std::string_view localName) const
{
    std::optional<std::string_view> found;
    // The first attribute that matches both namespace and name ends the scan; later ones with the
    // same name are not seen.
    anyAttribute([&](const XmlAttribute& a) {
        if (!a.is(space, localName))
            return false;
        found = a.value;
        return true;
    });
    return found;
}

bool XmlElement::currentAttribute(XmlAttribute& attribute) const
{
    // The reader is left standing on the attribute. anyAttribute moves it back to the element
    // afterwards.
    xmlTextReaderPtr reader = part_.reader_;
    // Namespace declarations are attributes to the reader, but no part of the content.
    while (xmlTextReaderIsNamespaceDecl(reader) == 1)
        if (xmlTextReaderMoveToNextAttribute(reader) != 1)
            return false;
    attribute.localName = view(xmlTextReaderConstLocalName(reader));
    attribute.value = view(xmlTextReaderConstValue(reader));
    return true;
}

bool XmlElement::firstAttribute(XmlAttribute& attribute) const
{
    // libxml2's move functions return 1 on success, 0 when there is no attribute and -1 on error;
    // anything but 1 ends the iteration.
    return xmlTextReaderMoveToFirstAttribute(part_.reader_) == 1 && currentAttribute(attribute);
}

bool XmlElement::nextAttribute(XmlAttribute& attribute) const
{
    return xmlTextReaderMoveToNextAttribute(part_.reader_) == 1 && currentAttribute(attribute);
}

void XmlElement::backToElement() const
{
    xmlTextReaderMoveToElement(part_.reader_);
}

std::string XmlElement::outerXml() const
{
    xmlChar* text = xmlTextReaderReadOuterXml(part_.reader_);
    // A null result means the element could not be serialised, so the walk treats the part as
    // malformed.
    if (!text)
        part_.malformed("is not well-formed XML (an element cannot be read whole)");
    std::string copy(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return copy;
}

// --- PartXml -----------------------------------------------------------------------------

PartXml::PartXml(std::string_view bytes)
{
    initialiseOnce();
    // An empty part is rejected as malformed rather than handed to libxml2.
    if (bytes.empty())
        throw MalformedXml("is empty");
    // xmlReaderForMemory takes its length as an int, so larger input cannot be passed at all.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw MalformedXml("is larger than the XML reader takes");
    reader_ = xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kReaderOptions);
    // A null reader from in-memory bytes is reported as an allocation failure, not as malformed
    // XML.
    if (!reader_)
        throw std::bad_alloc();
    // The handler receives this. PartXml cannot be copied or assigned, so the pointer stays valid
    // for the reader's whole life.
    xmlTextReaderSetStructuredErrorHandler(reader_, &PartXml::onError, this);
}

PartXml::~PartXml()
{
    xmlFreeTextReader(reader_);
}

void PartXml::onError(void* self, xmlErrorPtr error)
{
    auto* part = static_cast<PartXml*>(self);
    if (!error || error->level < XML_ERR_ERROR)
        return; // a warning: the XML is still well-formed
    // libxml2 may read on past a namespace error such as an undeclared prefix. The flag makes walk
    // stop at the next node and throw instead.
    if (error->domain == XML_FROM_NAMESPACE)
        part->namespaceError_ = true;
    if (part->firstError_.empty()) {
        std::string message = error->message ? error->message : "not well-formed";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        part->firstError_ = "line " + std::to_string(error->line) + ": " + message;
    }
}

void PartXml::malformed(const std::string& what) const
{
    throw MalformedXml(what);
}

XmlNamespace PartXml::spaceOfCurrentNode() const
{
    // libxml2 keeps one copy of each URI per reader, so the cache is searched by address and the
    // URI text is compared only the first time it is met.
    const xmlChar* uri = xmlTextReaderConstNamespaceUri(reader_);
    if (!uri)
        return XmlNamespace::None;
    for (const auto& [known, space] : spaces_)
        if (known == uri)
            return space;
    const XmlNamespace space = namespaceOf(view(uri));
    spaces_.emplace_back(uri, space);
    return space;
}

XmlWalk PartXml::walk(std::initializer_list<XmlVisitor*> visitors)
{
    std::vector<XmlVisitor*> wanting(visitors);
    // A visitor that returns false is removed and gets no further calls. For example, with two
    // visitors where the first stops at the root, only the second sees the rest of the part.
    const auto visit = [&wanting](auto call) {
        std::erase_if(wanting, [&call](XmlVisitor* visitor) { return !call(*visitor); });
    };
    int read = 0;
    // xmlTextReaderRead gives 1 for a node, 0 at the end and -1 on an error. The loop also ends as
    // soon as no visitor is left.
    while (!wanting.empty() && (read = xmlTextReaderRead(reader_)) == 1) {
        if (namespaceError_)
            break;
        switch (xmlTextReaderNodeType(reader_)) {
        case XML_READER_TYPE_ELEMENT: {
            const XmlElement element(*this, view(xmlTextReaderConstLocalName(reader_)), xmlTextReaderDepth(reader_));
            const bool empty = xmlTextReaderIsEmptyElement(reader_) == 1;
            visit([&element](XmlVisitor& v) { return v.startElement(element); });
            // The reader reports no end node for <a/>, so endElement is called here, right after
            // the start.
            if (empty)
                visit([&element](XmlVisitor& v) { return v.endElement(element); });
            break;
        }
        case XML_READER_TYPE_END_ELEMENT: {
            const XmlElement element(*this, view(xmlTextReaderConstLocalName(reader_)), xmlTextReaderDepth(reader_));
            visit([&element](XmlVisitor& v) { return v.endElement(element); });
            break;
        }
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
            const std::string_view characters = view(xmlTextReaderConstValue(reader_));
            visit([characters](XmlVisitor& v) { return v.text(characters); });
            break;
        }
        case XML_READER_TYPE_DOCUMENT_TYPE:
            // malformed never returns, so these cases need no break. A document type is refused
            // before the root element is visited.
            malformed("declares a document type");
        case XML_READER_TYPE_ENTITY_REFERENCE:
            malformed("refers to an entity");
        default: // comments, processing instructions
            break;
        }
    }
    // Both errors are checked only after the loop, so visitors have already seen every node read
    // before the fault.
    if (namespaceError_ || read < 0)
        malformed("is not well-formed XML" + (firstError_.empty() ? std::string() : " (" + firstError_ + ")"));
    // Stopped only when every visitor has returned false. A part read to its end with a visitor
    // still wanting more gives Finished.
    return wanting.empty() ? XmlWalk::Stopped : XmlWalk::Finished;
}

XmlWalk walkXml(std::string_view bytes, std::initializer_list<XmlVisitor*> visitors)
{
    // The reader lives only for this walk and is freed when it returns or throws.
    PartXml part(bytes);
    return part.walk(visitors);
}

} // namespace vellumengine
