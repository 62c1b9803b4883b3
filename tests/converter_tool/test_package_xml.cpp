// The package's XML as the engine's probes read it: by namespace, never by prefix. A
// package written by another tool (other prefixes, a default namespace, the strict names,
// attributes in another order, escaped names, another encoding) gets the answers of its
// plain form from every probe; hostile XML (entities, document type definitions, deep
// nesting) is answered at once and on the safe side.

#include "tests/support/FileContent.h"
#include "engine/package/DocumentFormat.h"
#include "engine/package/DocumentParts.h"
#include "engine/package/EastAsianText.h"
#include "engine/package/PartXml.h"
#include "engine/VellumEngine.h"

#include "tests/support/DocxBuilder.h"
#include "tests/support/ZipWriter.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The transitional namespace of the word-processing markup; namespaces() binds it for every form
// except Form::Strict.
const QByteArray kTransitional = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Bound only for Form::Strict, which also switches relationshipType() to the strict base, so a
// strict row differs from the plain one in both URIs.
const QByteArray kStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
// Put in front of every generated part; the UTF-16 row rewrites its "UTF-8" so that the
// declaration matches the bytes it then encodes.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// The override for the main part; rows that rename that part replace the "/word/document.xml"
// beside it in contentTypes(false).
const QByteArray kMainType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
// Listed only when contentTypes(true) is asked for, together with the comments part that packageOf
// adds.
const QByteArray kCommentsType = "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";

// How a writer spells word-processing markup.
enum class Form {
    Plain,   // w: for the transitional namespace, as Word writes it
    Ns0,     // ns0: (as XML libraries name namespaces they were not told a prefix for)
    Default, // elements in a default namespace, attributes with a prefix
    Strict,  // w: for the strict namespace, with the strict relationship types
};

// Gives the second half of each row name in the kinds table; the final empty return is reached
// only by a value outside the four enumerators.
const char* formName(Form form)
{
    switch (form) {
    case Form::Plain:
        return "w: prefix";
    case Form::Ns0:
        return "ns0: prefix";
    case Form::Default:
        return "default namespace";
    case Form::Strict:
        return "strict names";
    }
    return "";
}

// A part's markup in a form: "{w}" stands for the elements' prefix, "{a}" for the
// attributes' one (attributes are never in a default namespace).
QByteArray spelled(QByteArray markup, Form form)
{
    // Only Form::Default leaves elements unprefixed; Plain and Strict share "w:" and differ only
    // in the URI that namespaces() binds to it.
    const QByteArray element = form == Form::Ns0 ? "ns0:" : form == Form::Default ? "" : "w:";
    // Default keeps "w:" for attributes, so namespaces() must also bind w in that form, or "{a}id"
    // would become an undeclared prefix.
    const QByteArray attribute = form == Form::Ns0 ? "ns0:" : "w:";
    // Replaces every placeholder in this copy; for example, "<{w}t {a}id=\"0\">" in Form::Default
    // becomes "<t w:id=\"0\">" and in Form::Ns0 becomes "<ns0:t ns0:id=\"0\">".
    return markup.replace("{w}", element).replace("{a}", attribute);
}

// The declarations on each generated root element, chosen to match the prefixes that spelled()
// writes for the same form.
QByteArray namespaces(Form form)
{
    const QByteArray uri = form == Form::Strict ? kStrict : kTransitional;
    switch (form) {
    case Form::Ns0:
        return "xmlns:ns0=\"" + uri + "\"";
    case Form::Default:
        // The same URI is bound twice: as the default namespace for unprefixed elements and as w:
        // for the prefixed attributes.
        return "xmlns=\"" + uri + "\" xmlns:w=\"" + uri + "\"";
    default:
        return "xmlns:w=\"" + uri + "\"";
    }
}

// The type of a relationship, named by its last segment, for example "officeDocument" or
// "comments", under the base that goes with the form.
QByteArray relationshipType(Form form, const QByteArray& type)
{
    return (form == Form::Strict ? "http://purl.oclc.org/ooxml/officeDocument/relationships/"
                                 : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/") +
           type;
}

// Every part ending in .xml defaults to application/xml, so only the main part and an optional
// comments part get overrides with their own types.
QByteArray contentTypes(bool comments)
{
    return kDeclaration + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                          "<Override PartName=\"/word/document.xml\" ContentType=\"" +
           kMainType + "\"/>" +
           (comments ? "<Override PartName=\"/word/comments.xml\" ContentType=\"" + kCommentsType + "\"/>" : "") +
           "</Types>";
}

// Wraps already formed Relationship elements in the unprefixed relationships root, after the
// declaration.
QByteArray relationships(const QByteArray& entries)
{
    return kDeclaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           entries + "</Relationships>";
}

// A package holding a document of body in a form, with a comments part when asked.
QByteArray packageOf(const QByteArray& body, Form form, bool comments)
{
    // ZipWriter::add returns the writer, so parts are chained; finish() then yields the package
    // bytes.
    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"), contentTypes(comments))
        .add(QStringLiteral("_rels/.rels"),
             relationships("<Relationship Id=\"rId1\" Type=\"" + relationshipType(form, "officeDocument") +
                           "\" Target=\"word/document.xml\"/>"))
        .add(QStringLiteral("word/document.xml"),
             kDeclaration + spelled("<{w}document " + namespaces(form) + "><{w}body>" + body +
                                        "<{w}sectPr/></{w}body></{w}document>",
                                    form));
    // The comments part is reached only through the main part's own relationships, so its target
    // "comments.xml" is resolved against word/.
    if (comments) {
        zip.add(QStringLiteral("word/_rels/document.xml.rels"),
                relationships("<Relationship Id=\"rId2\" Type=\"" + relationshipType(form, "comments") +
                              "\" Target=\"comments.xml\"/>"));
        zip.add(QStringLiteral("word/comments.xml"),
                kDeclaration + spelled("<{w}comments " + namespaces(form) +
                                           "><{w}comment {a}id=\"0\" {a}author=\"Reviewer\"><{w}p><{w}r><{w}t>A note"
                                           "</{w}t></{w}r></{w}p></{w}comment></{w}comments>",
                                       form));
    }
    // The package is returned as bytes; answersFor writes it to a file because the probes take a
    // path.
    return zip.finish();
}

// The plain document (w: prefix, transitional names) that the package rows below stand for.
QByteArray plainPackage(const QByteArray& body, bool comments = false)
{
    // The reference each row is compared against: the same body and comments flag, spelled as Word
    // writes it.
    return packageOf(body, Form::Plain, comments);
}

// The three probe answers for one package; the defaulted == compares all three, so any single
// disagreement fails a row.
struct Answers {
    bool accepted = false; // taken as a word-processing document
    bool fresh = false;    // laid out by a fresh LibreOffice
    // Taken from mayNeedEastAsianFonts for the path.
    bool eastAsian = false;

    friend bool operator==(const Answers&, const Answers&) = default;
};

const char* yesNo(bool b)
{
    return b ? "yes" : "no";
}

// Used as the failure message, so a mismatch shows all three answers, not only the one that
// differs.
QByteArray describe(const Answers& a)
{
    return QByteArray("accepted ") + yesNo(a.accepted) + ", fresh " + yesNo(a.fresh) + ", East Asian " +
           yesNo(a.eastAsian);
}

// A tracked insertion; every row built from it expects a fresh LibreOffice and no East Asian
// fonts.
const QByteArray kInsertion = "<{w}p><{w}ins {a}id=\"1\" {a}author=\"Ann\" {a}date=\"2024-01-01T00:00:00Z\"><{w}r>"
                              "<{w}t>Added.</{w}t></{w}r></{w}ins></{w}p>";
// Refers to comment id 0, which only the comments part from packageOf(..., true) defines, so its
// row sets comments.
const QByteArray kCommented = "<{w}p><{w}commentRangeStart {a}id=\"0\"/><{w}r><{w}t>Noted.</{w}t></{w}r>"
                              "<{w}commentRangeEnd {a}id=\"0\"/><{w}r><{w}commentReference {a}id=\"0\"/></{w}r></{w}p>";
// The baseline body: accepted, with neither a fresh LibreOffice nor East Asian fonts expected.
const QByteArray kLatin = "<{w}p><{w}r><{w}t>A short page.</{w}t></{w}r></{w}p>";
// Chinese characters in a run; rows built from it expect the East Asian answer to be yes.
const QByteArray kChinese = "<{w}p><{w}r><{w}t>中文文本</{w}t></{w}r></{w}p>";

// A hostile document type definition in front of a document part.
QByteArray withDocumentType(const QByteArray& definitions, const QByteArray& body)
{
    // Always uses the w: prefix and the transitional URI, and puts the body in unchanged, so
    // callers write literal "w:" rather than placeholders.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE w:document [" + definitions + "]>\n<w:document xmlns:w=\"" +
           kTransitional + "\"><w:body>" + body + "</w:body></w:document>";
}

// Counts the elements a walk reports; it stops asking for more once it reaches wanted_, and the
// default of -1 is never reached because the count starts at 1.
class ElementCounter : public vellumengine::XmlVisitor {
public:
    explicit ElementCounter(int wanted = -1)
        : wanted_(wanted)
    {
    }
    // With wanted 2, the first call makes seen 1 and returns true; the second makes seen 2 and
    // returns false, which ends this visitor's part in the walk.
    bool startElement(const vellumengine::XmlElement&) override { return ++seen != wanted_; }
    int seen = 0;

private:
    int wanted_;
};

} // namespace

// Each answersFor call writes into dir_, so names reused within one test function overwrite the
// earlier package.
class TestPackageXml : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Runs the three probes independently on the written file; an error from identification does
    // not stop the other two.
    Answers answersFor(const QByteArray& package, const QString& name)
    {
        const QString path = writtenFile(dir_.filePath(name), package);
        Answers answers;
        // An Error thrown while identifying leaves accepted false instead of failing the test, so
        // a rejected package shows up as a mismatch in the comparison.
        try {
            answers.accepted = vellumengine::identifyDocument(path.toStdString()).format ==
                               vellumengine::DocumentFormat::WordProcessingML;
        } catch (const vellumengine::Error&) {
        }
        // Called even when identification threw, so each probe's answer is checked on its own.
        answers.fresh = vellumengine::needsFreshLibreOffice(path.toStdString());
        answers.eastAsian =
            vellumengine::mayNeedEastAsianFonts(path.toStdString(), vellumengine::DocumentFormat::WordProcessingML);
        return answers;
    }

private slots:
    // Each row carries a package, its plain counterpart and the expected fresh and East Asian
    // answers; accepted is always expected to be true.
    void sameAnswersAsThePlainForm_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<bool>("eastAsian");

        // Word-processing markup in every spelling.
        struct Kind {
            const char* name;
            QByteArray body;
            bool comments;
            bool fresh;
            bool eastAsian;
        };
        // The expected answers for each body, whatever its spelling; the two font rows separate a
        // font named only in the eastAsia slot over Latin text (no) from a font in the ascii and
        // hAnsi slots (yes).
        const QList<Kind> kinds = {
            {"plain text", kLatin, false, false, false},
            {"a tracked insertion only", kInsertion, false, true, false},
            {"a tracked deletion only",
             "<{w}p><{w}del {a}id=\"1\" {a}author=\"Ann\"><{w}r><{w}delText>Gone.</{w}delText></{w}r></{w}del></{w}p>",
             false, true, false},
            {"a changed run property only",
             "<{w}p><{w}r><{w}rPr><{w}b/><{w}rPrChange {a}id=\"2\" {a}author=\"Ann\"><{w}rPr/></{w}rPrChange></{w}rPr>"
             "<{w}t>Bold now.</{w}t></{w}r></{w}p>",
             false, true, false},
            {"a moved paragraph only",
             "<{w}p><{w}moveToRangeStart {a}id=\"3\" {a}author=\"Ann\" {a}name=\"move1\"/><{w}moveTo {a}id=\"4\" "
             "{a}author=\"Ann\"><{w}r><{w}t>Moved.</{w}t></{w}r></{w}moveTo><{w}moveToRangeEnd {a}id=\"3\"/></{w}p>",
             false, true, false},
            {"a comment only", kCommented, true, true, false},
            {"a comments part only", kLatin, true, true, false},
            {"Chinese text", kChinese, false, false, true},
            {"an East Asian font for East Asian text only",
             "<{w}p><{w}r><{w}rPr><{w}rFonts {a}eastAsia=\"宋体\" {a}hint=\"eastAsia\"/></{w}rPr><{w}t>Latin."
             "</{w}t></{w}r></{w}p>",
             false, false, false},
            {"an East Asian font for Latin text",
             "<{w}p><{w}r><{w}rPr><{w}rFonts {a}ascii=\"ＭＳ 明朝\" {a}hAnsi=\"ＭＳ 明朝\"/></{w}rPr><{w}t>Latin."
             "</{w}t></{w}r></{w}p>",
             false, false, true},
            {"page numbers counted in Chinese",
             "<{w}p><{w}pPr><{w}sectPr><{w}pgNumType {a}fmt=\"chineseCounting\"/></{w}sectPr></{w}pPr></{w}p>", false,
             false, true},
        };
        // Eleven kinds in four forms make forty-four rows; the Plain rows compare a package with
        // an identical one, which still checks the expected values.
        for (const Kind& kind : kinds)
            for (Form form : {Form::Plain, Form::Ns0, Form::Default, Form::Strict})
                QTest::addRow("%s, %s", kind.name, formName(form))
                    << packageOf(kind.body, form, kind.comments) << plainPackage(kind.body, kind.comments)
                    << kind.fresh << kind.eastAsian;

        // The package's own parts in other spellings.
        const DocxBuilder docx;
        // The plain frame of a main part; a row puts a spelled body between main and mainEnd.
        const QByteArray main = kDeclaration + spelled("<{w}document " + namespaces(Form::Plain) + "><{w}body>", Form::Plain);
        const QByteArray mainEnd = spelled("<{w}sectPr/></{w}body></{w}document>", Form::Plain);
        const QByteArray officeDocument = relationshipType(Form::Plain, "officeDocument");
        // The content types use a ct: prefix and put ContentType before Extension and PartName;
        // the row expects the answers of a plain insertion.
        QTest::newRow("content types with a prefix, attributes in another order")
            << ZipWriter()
                   .add(QStringLiteral("[Content_Types].xml"),
                        kDeclaration + "<ct:Types xmlns:ct=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                       "<ct:Default ContentType=\"application/xml\" Extension=\"xml\"/>"
                                       "<ct:Override ContentType=\"" + kMainType + "\" PartName=\"/word/document.xml\"/>"
                                       "</ct:Types>")
                   .add(QStringLiteral("_rels/.rels"), docx.packageRelationships())
                   .add(QStringLiteral("word/document.xml"), main + spelled(kInsertion, Form::Plain) + mainEnd)
                   .finish()
            << plainPackage(kInsertion) << true << false;
        // The main part is word/main.xml, reached through a prefixed relationship with reversed
        // attributes, so it can only be found by following the relationship's target.
        QTest::newRow("relationships with a prefix, attributes in another order, a main part of another name")
            << ZipWriter()
                   .add(QStringLiteral("[Content_Types].xml"),
                        QByteArray(contentTypes(false)).replace("/word/document.xml", "/word/main.xml"))
                   .add(QStringLiteral("_rels/.rels"),
                        kDeclaration + "<pr:Relationships xmlns:pr=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                       "<pr:Relationship Target=\"word/main.xml\" Type=\"" + officeDocument +
                                       "\" Id=\"rId1\"/></pr:Relationships>")
                   .add(QStringLiteral("word/main.xml"), main + spelled(kChinese, Form::Plain) + mainEnd)
                   .finish()
            << plainPackage(kChinese) << false << true;
        // Both &amp; references stand for "&", so the part to find is the zip entry
        // "word/a&b.xml".
        QTest::newRow("a main part whose name is escaped: &amp;")
            << ZipWriter()
                   .add(QStringLiteral("[Content_Types].xml"),
                        QByteArray(contentTypes(false)).replace("/word/document.xml", "/word/a&amp;b.xml"))
                   .add(QStringLiteral("_rels/.rels"),
                        relationships("<Relationship Id=\"rId1\" Type=\"" + officeDocument + "\" Target=\"word/a&amp;b.xml\"/>"))
                   .add(QStringLiteral("word/a&b.xml"), main + spelled(kChinese, Form::Plain) + mainEnd)
                   .finish()
            << plainPackage(kChinese) << false << true;
        // The character reference &#x2F; is "/", so the names resolve to "/word/main.xml" and
        // "word/main.xml".
        QTest::newRow("a main part whose name is escaped: &#x2F;")
            << ZipWriter()
                   .add(QStringLiteral("[Content_Types].xml"),
                        QByteArray(contentTypes(false)).replace("/word/document.xml", "&#x2F;word&#x2F;main.xml"))
                   .add(QStringLiteral("_rels/.rels"),
                        relationships("<Relationship Id=\"rId1\" Type=\"" + officeDocument + "\" Target=\"word&#x2F;main.xml\"/>"))
                   .add(QStringLiteral("word/main.xml"), main + spelled(kInsertion, Form::Plain) + mainEnd)
                   .finish()
            << plainPackage(kInsertion) << true << false;
        // The Id value "r>2" holds a '>' inside quotes; the comments part must still be found, so
        // the expected answers match a plain package with comments.
        QTest::newRow("a > inside a relationship's attribute")
            << ZipWriter()
                   .add(QStringLiteral("[Content_Types].xml"), contentTypes(true))
                   .add(QStringLiteral("_rels/.rels"), docx.packageRelationships())
                   .add(QStringLiteral("word/document.xml"), main + spelled(kLatin, Form::Plain) + mainEnd)
                   .add(QStringLiteral("word/_rels/document.xml.rels"),
                        relationships("<Relationship Id=\"r>2\" Type=\"" + relationshipType(Form::Plain, "comments") +
                                      "\" Target=\"comments.xml\"/>"))
                   .add(QStringLiteral("word/comments.xml"), DocxBuilder().comment(QStringLiteral("A note")).comments())
                   .finish()
            << plainPackage(kLatin, true) << true << false;
        // A '>' inside descr comes before a name attribute in East Asian characters; the row
        // expects no East Asian fonts, the same as plain Latin text.
        QTest::newRow("a > inside a picture's description, before its East Asian name")
            << plainPackage("<{w}p><{w}r><{w}drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/"
                            "2006/wordprocessingDrawing\"><wp:docPr id=\"1\" descr=\"Revenue > cost\" name=\"图片 1\"/>"
                            "</wp:inline></{w}drawing></{w}r></{w}p>")
            << plainPackage(kLatin) << false << false;
        // Word's own prefix bound to Word 2010's namespace, as a people part (who reviewed
        // the document) may be written: an author's name and an element called ins that
        // is no tracked change.
        QTest::newRow("the prefix w: bound to another namespace")
            << ZipWriter()
                   .add(QStringLiteral("[Content_Types].xml"), contentTypes(false))
                   .add(QStringLiteral("_rels/.rels"), docx.packageRelationships())
                   .add(QStringLiteral("word/document.xml"),
                        kDeclaration + "<w:document xmlns:w=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
                                       "xmlns:x=\"" + kTransitional + "\"><x:body><x:p><w:ins w:author=\"Ann\"/>"
                                       "<x:r><x:t>A short page.</x:t></x:r></x:p></x:body></w:document>")
                   .add(QStringLiteral("word/_rels/document.xml.rels"),
                        relationships("<Relationship Id=\"rId3\" Type=\"http://schemas.microsoft.com/office/2011/"
                                      "relationships/people\" Target=\"people.xml\"/>"))
                   .add(QStringLiteral("word/people.xml"),
                        kDeclaration + "<w:people xmlns:w=\"http://schemas.microsoft.com/office/word/2012/wordml\">"
                                       "<w:person w:author=\"Ann\"/></w:people>")
                   .finish()
            << plainPackage(kLatin) << false << false;
        // Attributes and an element in the w14 namespace sit among the markup; the row expects the
        // same answers as kLatin, so they count for nothing.
        QTest::newRow("Word 2010 extensions beside the markup")
            << plainPackage("<{w}p xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
                            "w14:paraId=\"1A2B3C4D\" w14:textId=\"77777777\"><{w}r><{w}rPr><w14:textOutline "
                            "w14:w=\"9525\"/></{w}rPr><{w}t>A short page.</{w}t></{w}r></{w}p>")
            << plainPackage(kLatin) << false << false;
        // Little-endian UTF-16 with a byte order mark in front of the part.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        // The declaration is changed to name UTF-16 before the bytes are decoded, so once encoded
        // the part declares the encoding it is actually in.
        const QString chineseDocument = QStringDecoder(QStringDecoder::Utf8)(
            QByteArray(main + spelled(kChinese, Form::Plain) + mainEnd).replace("UTF-8", "UTF-16"));
        // Chinese text in a UTF-16 part must still give the East Asian answer that the UTF-8 plain
        // package gives.
        QTest::newRow("a document part in UTF-16")
            << ZipWriter()
                   .add(QStringLiteral("[Content_Types].xml"), contentTypes(false))
                   .add(QStringLiteral("_rels/.rels"), docx.packageRelationships())
                   .add(QStringLiteral("word/document.xml"), utf16(chineseDocument))
                   .finish()
            << plainPackage(kChinese) << false << true;
    }

    // Both packages are probed; the plain one is first held to the expected answers, then the
    // row's package to the plain one's.
    void sameAnswersAsThePlainForm()
    {
        QFETCH(QByteArray, package);
        QFETCH(QByteArray, plain);
        QFETCH(bool, fresh);
        QFETCH(bool, eastAsian);
        // An empty package would fail every probe alike, so empty bytes are rejected before any
        // comparison.
        QVERIFY(!package.isEmpty() && !plain.isEmpty());
        const Answers expected{true, fresh, eastAsian};
        const Answers ofPlain = answersFor(plain, QStringLiteral("plain.docx"));
        const Answers ofPackage = answersFor(package, QStringLiteral("package.docx"));
        // Checking the plain form against fixed values first keeps a broken probe from passing
        // merely because both packages are wrong in the same way.
        QVERIFY2(ofPlain == expected, describe(ofPlain).constData());
        // The message describes the row's package, since that is the side that differs here.
        QVERIFY2(ofPackage == ofPlain, describe(ofPackage).constData());
    }

    // XML nobody vouches for: nothing of a document type definition is loaded or expanded,
    // the walk ends before the first element, and each probe answers at once on the side
    // that is never wrong (a fresh LibreOffice, the East Asian fonts, a damaged package).
    void hostileXml_data()
    {
        // Each row is one part's bytes, tested alone and then inside a package.
        QTest::addColumn<QByteArray>("xml");
        // The body refers to entity e, which each internal-entity row declares.
        const QByteArray text = "<w:p><w:r><w:t>&e;</w:t></w:r></w:p>";
        QTest::newRow("an internal entity") << withDocumentType("<!ENTITY e \"中文\">", text);
        // e0 is "lol", and each of e1 to e9 holds ten references to the one before, so e9 would
        // expand to 10^9 copies of "lol", that is 3×10^9 characters.
        QByteArray laughs = "<!ENTITY e0 \"lol\">";
        for (int i = 1; i <= 9; ++i)
            laughs += "<!ENTITY e" + QByteArray::number(i) + " \"" +
                      QByteArray("&e" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
        // e points at e9, so the body's &e; would reach the whole expansion.
        QTest::newRow("a billion laughs") << withDocumentType(laughs + "<!ENTITY e \"&e9;\">", text);
        // The same definitions, referenced from an attribute value rather than from text.
        QTest::newRow("a billion laughs in an attribute")
            << withDocumentType(laughs, "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"&e9;\"/></w:rPr></w:r></w:p>");
        // 5000 references to a 100000-character entity would expand to 5×10^8 characters, with no
        // nesting at all.
        QTest::newRow("one large entity many times")
            << withDocumentType("<!ENTITY e \"" + QByteArray(100000, 'a') + "\">", QByteArray(text).repeated(5000));
        // A SYSTEM entity naming a local file.
        QTest::newRow("an external entity") << withDocumentType("<!ENTITY e SYSTEM \"file:///etc/passwd\">", text);
        QTest::newRow("an entity from the network")
            << withDocumentType("<!ENTITY e SYSTEM \"http://192.0.2.1/e.xml\">", text);
        // A parameter entity, referenced inside the internal subset itself.
        QTest::newRow("a parameter entity from the network")
            << withDocumentType("<!ENTITY % p SYSTEM \"http://192.0.2.1/p.dtd\"> %p;", text);
        // No internal subset, only an external identifier for the definitions.
        QTest::newRow("an external document type definition")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE w:document SYSTEM \"http://192.0.2.1/d.dtd\">\n<w:document "
               "xmlns:w=\"" + kTransitional + "\"/>";
        // No document type definition at all, so e is declared nowhere; the walk must still throw.
        QTest::newRow("an undeclared entity") << "<w:document xmlns:w=\"" + kTransitional + "\">&e;</w:document>";
        // 100000 open elements; the row expects walkXml to throw MalformedXml here rather than
        // descend the whole depth.
        QTest::newRow("elements nested a hundred thousand deep")
            << "<w:document xmlns:w=\"" + kTransitional + "\">" + QByteArray("<w:p>").repeated(100000) +
                   QByteArray("</w:p>").repeated(100000) + "</w:document>";
        // w: is never declared, so no element can be resolved to a namespace.
        QTest::newRow("an undeclared prefix") << QByteArray("<w:document><w:body/></w:document>");
    }

    // The bytes must be rejected by walkXml alone, then answered on the cautious side wherever
    // they appear in a package.
    void hostileXml()
    {
        QFETCH(QByteArray, xml);
        ElementCounter counter;
        QVERIFY_THROWS_EXCEPTION(vellumengine::MalformedXml,
                                 vellumengine::walkXml(std::string_view(xml.constData(), std::size_t(xml.size())),
                                                       {&counter}));
        // Only rows with a document type definition must fail before any element; the rows without
        // one may report elements first.
        if (xml.contains("<!DOCTYPE"))
            QCOMPARE(counter.seen, 0);

        const DocxBuilder docx;
        // Builds the default DocxBuilder package with the named part's bytes replaced by xml and
        // every other part left as built.
        const auto package = [&](const QString& name, const QByteArray& bytes) {
            ZipWriter zip;
            for (const auto& [part, content] : {std::pair{QStringLiteral("[Content_Types].xml"), docx.contentTypes()},
                                                std::pair{QStringLiteral("_rels/.rels"), docx.packageRelationships()},
                                                std::pair{QStringLiteral("word/document.xml"), docx.document()}})
                zip.add(part, part == name ? bytes : content);
            return zip.finish();
        };
        // As the main part, the bytes give yes to all three answers: accepted, fresh, East Asian.
        const Answers inDocument = answersFor(package(QStringLiteral("word/document.xml"), xml), QStringLiteral("d.docx"));
        QVERIFY2(inDocument == (Answers{true, true, true}), describe(inDocument).constData());
        // As the package relationships the answers are the same, and the package is still
        // accepted.
        const Answers inRelationships = answersFor(package(QStringLiteral("_rels/.rels"), xml), QStringLiteral("r.docx"));
        QVERIFY2(inRelationships == (Answers{true, true, true}), describe(inRelationships).constData());
        // Written directly instead of through answersFor, which would swallow the Error this case
        // must see.
        const QString types = dir_.filePath(QStringLiteral("t.docx"));
        const QByteArray typesPackage = package(QStringLiteral("[Content_Types].xml"), xml);
        QFile file(types);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(typesPackage) == typesPackage.size());
        file.close();
        QVERIFY_THROWS_EXCEPTION(vellumengine::Error, vellumengine::identifyDocument(types.toStdString()));
        // QVERIFY_THROWS_EXCEPTION has already shown the call throws, so this second call exists
        // only to read the message.
        try {
            vellumengine::identifyDocument(types.toStdString());
        } catch (const vellumengine::Error& e) {
            QVERIFY2(QByteArray(e.what()).startsWith("damaged document: part [Content_Types].xml "), e.what());
        }
    }

    // Probes share one pass over a part: each visitor sees every element until it has seen
    // enough, and the walk goes on while one of them wants more.
    void oneWalkServesSeveralVisitors()
    {
        // Five elements: a, b, c, d and e.
        const QByteArray xml = "<a xmlns=\"urn:x\"><b/><c><d/></c><e/></a>";
        const std::string_view bytes(xml.constData(), std::size_t(xml.size()));
        ElementCounter all;
        ElementCounter firstTwo(2);
        // The walk finishes although firstTwo stops after two elements, because all still wants
        // more; firstTwo receives no further calls.
        QCOMPARE(vellumengine::walkXml(bytes, {&firstTwo, &all}), vellumengine::XmlWalk::Finished);
        QCOMPARE(all.seen, 5);
        QCOMPARE(firstTwo.seen, 2);
        ElementCounter firstThree(3);
        // With its only visitor satisfied at the third element, the walk reports Stopped and d and
        // e are never reached.
        QCOMPARE(vellumengine::walkXml(bytes, {&firstThree}), vellumengine::XmlWalk::Stopped);
        QCOMPARE(firstThree.seen, 3);
    }
};

// The tests need no GUI application object.
QTEST_GUILESS_MAIN(TestPackageXml)
#include "test_package_xml.moc"
