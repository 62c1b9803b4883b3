#pragma once

// The XML of a package's parts (and of LibreOffice's configuration), read with libxml2's
// streaming reader from bytes in memory. Elements and attributes are told apart by their
// namespace and local name, never by the prefix a writer chose: Word writes "w:ins", other
// tools "ns0:ins" or a default namespace, and all of them mean the same element.
//
// A walk goes through a part once and hands every element, end of element and piece of
// text to each of its visitors, so that several probes share one pass over a part; a
// visitor that has seen enough says so, and the walk ends when none wants more.
//
// The reader is set up for hostile input: no entity is expanded into the text, no external
// entity or document type definition is loaded, nothing is fetched from the network, and
// libxml2's own limits (nesting depth, text node size, entity amplification) hold. A part
// that declares a document type (no package part ever does, and that is where entities are
// declared) ends the walk as malformed before its first element is visited.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct _xmlTextReader;
struct _xmlError;

namespace vellumengine {

// The namespaces the engine reads. Office Open XML gives most of them two names (the
// transitional and the strict one); both map to the same value.
enum class XmlNamespace : std::uint8_t {
    None,           // an element or attribute in no namespace
    Other,          // a namespace the engine does not read
    ContentTypes,   // a package's list of content types
    Relationships,  // a package's relationships parts
    PartReferences, // a part's references to its relationships (r:id, r:embed)
    Word,           // word-processing markup
    WordDrawing,    // where a drawing sits in a word-processing document
    Drawing,        // DrawingML's main namespace (themes, text in shapes and charts)
    Picture,        // DrawingML pictures
    WordShape,      // shapes of word-processing documents (Word 2010)
    WordGroup,      // groups of such shapes
    WordCanvas,     // drawing canvases
    ChartDrawing,   // shapes drawn over a chart
    DiagramDrawing, // the drawing of a diagram (SmartArt)
    Registry,       // LibreOffice's configuration
};

// Which namespace a URI names.
XmlNamespace namespaceOf(std::string_view uri);

// XML that is not well-formed, or declares a document type. what() says what was found,
// as a phrase to follow the part's name ("is not well-formed XML (line 3: ...)").
class MalformedXml : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PartXml;

// An attribute of the element a walk stands on, while a visitor looks at it.
class XmlAttribute {
public:
    std::string_view localName;
    std::string_view value; // with character references decoded

    // Its namespace (looked up only when asked: most attributes are told apart by name).
    XmlNamespace space() const;
    bool is(XmlNamespace space, std::string_view name) const { return localName == name && this->space() == space; }

private:
    friend class XmlElement;
    explicit XmlAttribute(const PartXml& part)
        : part_(part)
    {
    }
    const PartXml& part_;
};

// The element a walk stands on. What it gives is valid while the visitor that was handed
// it runs; an attribute's value only until the next attribute is asked for.
class XmlElement {
public:
    // Its namespace, looked up when first asked (most elements are told apart by their
    // local name alone).
    XmlNamespace space() const;
    std::string_view localName() const { return localName_; }
    // 0 for the root element.
    int depth() const { return depth_; }
    bool is(XmlNamespace space, std::string_view localName) const
    {
        return localName_ == localName && this->space() == space;
    }

    // The value of the attribute, or nothing. Only when the element starts.
    std::optional<std::string_view> attribute(XmlNamespace space, std::string_view localName) const;

    // Calls visit(const XmlAttribute&) for each attribute (namespace declarations left
    // out) until visit returns true; returns whether one did. Only when the element starts.
    template <typename Visit>
    bool anyAttribute(Visit&& visit) const
    {
        XmlAttribute attribute(part_);
        for (bool more = firstAttribute(attribute); more; more = nextAttribute(attribute))
            if (visit(static_cast<const XmlAttribute&>(attribute))) {
                backToElement();
                return true;
            }
        backToElement();
        return false;
    }

    // The element with everything in it as XML text, its namespaces declared on it. Only
    // when the element starts; the walk then goes on inside it as before.
    std::string outerXml() const;

private:
    friend class PartXml;
    XmlElement(const PartXml& part, std::string_view localName, int depth)
        : part_(part), localName_(localName), depth_(depth)
    {
    }
    bool firstAttribute(XmlAttribute& attribute) const;
    bool nextAttribute(XmlAttribute& attribute) const;
    bool currentAttribute(XmlAttribute& attribute) const;
    void backToElement() const;

    const PartXml& part_;
    mutable std::optional<XmlNamespace> space_;
    std::string_view localName_;
    int depth_;
};

// What a probe does with a part's content. Each call returns whether the visitor wants
// more of the part.
class XmlVisitor {
public:
    virtual ~XmlVisitor() = default;
    virtual bool startElement(const XmlElement& element) = 0;
    // Also for an empty element (<a/>), right after its start.
    virtual bool endElement(const XmlElement&) { return true; }
    // Character data (text, CDATA, white space) with its references decoded, in one or
    // more pieces.
    virtual bool text(std::string_view) { return true; }
};

// How a walk ended.
enum class XmlWalk {
    Finished,  // the whole part was walked
    Stopped,   // every visitor had seen enough
};

// Walks the XML in bytes (UTF-8, or another encoding it declares) with the visitors, in
// document order. Throws MalformedXml when the XML is not well-formed (also in its
// namespaces: an undeclared prefix) or declares a document type, once the visitors have
// seen everything before the fault.
XmlWalk walkXml(std::string_view bytes, std::initializer_list<XmlVisitor*> visitors);

// One reader over XML in memory. walkXml is the way to use it.
class PartXml {
public:
    explicit PartXml(std::string_view bytes);
    ~PartXml();
    PartXml(const PartXml&) = delete;
    PartXml& operator=(const PartXml&) = delete;

    XmlWalk walk(std::initializer_list<XmlVisitor*> visitors);

private:
    friend class XmlElement;
    friend class XmlAttribute;
    XmlNamespace spaceOfCurrentNode() const;
    [[noreturn]] void malformed(const std::string& what) const;
    static void onError(void* self, _xmlError* error);

    _xmlTextReader* reader_ = nullptr;
    // Namespace URIs met so far (libxml2 keeps one copy of each per reader) with their value.
    mutable std::vector<std::pair<const void*, XmlNamespace>> spaces_;
    std::string firstError_;
    bool namespaceError_ = false;
};

} // namespace vellumengine
