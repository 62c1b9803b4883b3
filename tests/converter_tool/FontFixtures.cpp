/*
 * Builds small word-processing zip packages in memory for the font tests. FontPackage::build
 * writes each optional part (styles, theme, font table, header) only when its field is non-empty.
 * For each such part it also adds the content-type override and the main part's relationship, so
 * package, type list and relationships agree. runParagraph and themeElements make fragments that
 * callers put into those fields. fontDocuments combines them into the named documents and takes
 * the embedded-font one from the office-route fixtures.
 */
#include "FontFixtures.h"

#include "OfficeRouteFixtures.h"

#include "tests/support/ZipWriter.h"

namespace {

const QByteArray kWord = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const QByteArray kReferences = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Ends with a slash because relationship() appends the type name directly, so "styles" becomes
// ".../relationships/styles".
const QByteArray kTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Declares both the w and r namespaces on the root, so bodies can use r:id references such as the
// header reference that build appends.
QByteArray wordPart(const QByteArray& root, const QByteArray& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:" + root + " xmlns:w=\"" + kWord +
           "\" xmlns:r=\"" + kReferences + "\">" + content + "</w:" + root + ">";
}

// Nothing is escaped; id, type and target are pasted into attributes as they are, with the target
// encoded as UTF-8.
QByteArray relationship(const QByteArray& id, const QByteArray& type, const QString& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kTypes + type + "\" Target=\"" + target.toUtf8() + "\"/>";
}

QByteArray relationships(const QByteArray& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + content + "</Relationships>";
}

} // namespace

// An empty pStyle or rPr leaves out the whole w:pPr or w:rPr element rather than writing an empty
// one; xml:space="preserve" keeps leading and trailing spaces of text.
QByteArray runParagraph(const QByteArray& text, const QByteArray& rPr, const QByteArray& pStyle)
{
    return "<w:p>" + (pStyle.isEmpty() ? QByteArray() : "<w:pPr><w:pStyle w:val=\"" + pStyle + "\"/></w:pPr>") +
           "<w:r>" + (rPr.isEmpty() ? QByteArray() : "<w:rPr>" + rPr + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// Only the Latin slot names a typeface; the east-Asian and complex-script slots are present with
// empty typefaces.
QByteArray themeElements(const QByteArray& minor, const QByteArray& major)
{
    return "<a:themeElements><a:fontScheme name=\"Probe\">"
           "<a:majorFont><a:latin typeface=\"" + major + "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont>"
           "<a:minorFont><a:latin typeface=\"" + minor + "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
           "</a:fontScheme></a:themeElements>";
}

QByteArray FontPackage::build() const
{
    // The xml default covers extra parts that get no override; the odttf default gives embedded
    // font parts their type.
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"odttf\" ContentType=\"application/vnd.openxmlformats-officedocument.obfuscatedFont\"/>"
                       "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    // Collects the main part's relationships, written last as document.xml.rels; it stays an empty
    // Relationships element when every optional field is empty.
    QByteArray referred;
    ZipWriter zip;
    if (!styles.isEmpty()) {
        types += "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
        referred += relationship("rIdStyles", "styles", QStringLiteral("styles.xml"));
        zip.add(QStringLiteral("word/styles.xml"), wordPart("styles", styles));
    }
    if (!theme.isEmpty()) {
        types += "<Override PartName=\"/word/theme/theme1.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.theme+xml\"/>";
        // The relationship's target is themeTarget, but the part itself is always stored at
        // word/theme/theme1.xml, so changing themeTarget makes the two disagree.
        referred += relationship("rIdTheme", "theme", themeTarget);
        zip.add(QStringLiteral("word/theme/theme1.xml"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a:theme "
                "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Probe\">" + theme + "</a:theme>");
    }
    if (!fontTable.isEmpty()) {
        types += "<Override PartName=\"/word/fontTable.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>";
        referred += relationship("rIdFonts", "fontTable", QStringLiteral("fontTable.xml"));
        zip.add(QStringLiteral("word/fontTable.xml"), wordPart("fonts", fontTable));
        // The font table's relationships part is written only together with a font table;
        // fontRelationships set without fontTable is dropped.
        if (!fontRelationships.isEmpty())
            zip.add(QStringLiteral("word/_rels/fontTable.xml.rels"), relationships(fontRelationships));
    }
    // A local copy, because build is const and the header case appends section properties to the
    // body.
    QByteArray body = this->body;
    if (!header.isEmpty()) {
        types += "<Override PartName=\"/word/header1.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>";
        referred += relationship("rIdHeader", "header", QStringLiteral("header1.xml"));
        zip.add(QStringLiteral("word/header1.xml"), wordPart("hdr", header));
        // The section properties go after all paragraphs, and their r:id matches the rIdHeader
        // relationship added just above.
        body += "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/></w:sectPr>";
    }
    // Extra parts are deflated and get neither an override nor a relationship, so only the
    // extension defaults type them.
    for (const auto& [name, bytes] : parts)
        zip.add(name, bytes, ZipWriter::Compression::Deflated);
    // The fixed parts are added after the optional ones; of these only the main part is deflated.
    zip.add(QStringLiteral("[Content_Types].xml"), types + "</Types>")
        .add(QStringLiteral("_rels/.rels"),
             relationships(relationship("rId1", "officeDocument", QStringLiteral("word/document.xml"))))
        .add(QStringLiteral("word/document.xml"), wordPart("document", "<w:body>" + body + "</w:body>"),
             ZipWriter::Compression::Deflated)
        .add(QStringLiteral("word/_rels/document.xml.rels"), relationships(referred));
    return zip.finish();
}

QList<FontDocument> fontDocuments()
{
    FontPackage missing;
    missing.body = runParagraph("Sphinx of black quartz, judge my vow.",
                                "<w:rFonts w:ascii=\"Vellumcast Missing Sans\" w:hAnsi=\"Vellumcast Missing Sans\"/>");
    FontPackage calibri;
    calibri.body = runParagraph("Sphinx of black quartz, judge my vow.", "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>");
    FontPackage theme;
    theme.theme = themeElements("Cambria", "Vellumcast Unused Heading");
    // The runs name no font; the default run properties point at the theme's minor font, so the
    // text gets its typeface only through the theme.
    theme.styles = "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\"/>"
                   "</w:rPr></w:rPrDefault></w:docDefaults>";
    theme.body = runParagraph("Sphinx of black quartz, judge my vow.");
    return {
        {QStringLiteral("missing"), missing.build()},
        {QStringLiteral("calibri"), calibri.build()},
        {QStringLiteral("embedded"), officeroutes::familyDocument(QStringLiteral("embedRegular"))},
        {QStringLiteral("theme"), theme.build()},
    };
}
