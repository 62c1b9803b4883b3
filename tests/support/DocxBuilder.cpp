/*
 * Produces a small WordprocessingML package in memory. The setters only record options, and the
 * part methods turn them into XML when build() zips them, so options can be set in any order. A
 * comment exists when comment_ is non-null; that one test gates the content-type override, the
 * document relationship, the comments part and the range markers around the first heading. A
 * linked picture likewise needs both its relationship and its paragraph, joined by the id
 * rIdLinked. writeTo() builds the bytes and writes them to one file.
 */
#include "tests/support/DocxBuilder.h"

#include "platform/FileAttributes.h"
#include "tests/support/ZipWriter.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kWordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";

// Escapes &, <, > and double quotes, which covers element text and double-quoted attributes.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// %4 and %5 wrap the run in a range for comment id 0, the only id comments() writes. The text
// keeps xml:space preserve, so leading and trailing spaces survive, such as the trailing space of
// the repeated body sentence.
QString paragraph(const QString& text, bool pageBreakBefore, int halfPoints, bool commented = false)
{
    return QStringLiteral("<w:p><w:pPr>%1</w:pPr>%4<w:r><w:rPr><w:rFonts w:ascii=\"Liberation Serif\" "
                          "w:hAnsi=\"Liberation Serif\"/><w:sz w:val=\"%2\"/></w:rPr><w:t xml:space=\"preserve\">%3"
                          "</w:t></w:r>%5</w:p>")
        .arg(pageBreakBefore ? QStringLiteral("<w:pageBreakBefore/>") : QString())
        .arg(halfPoints)
        .arg(escaped(text))
        .arg(commented ? QStringLiteral("<w:commentRangeStart w:id=\"0\"/>") : QString())
        .arg(commented ? QStringLiteral("<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r>")
                       : QString());
}

// The r:link id rIdLinked is matched by the External relationship that documentRelationships()
// writes only when a URL was set.
QString linkedPictureParagraph()
{
    // A 2 x 2 inch picture whose bytes live at an outside address (r:link, not r:embed).
    return QStringLiteral(
        "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"1828800\" cy=\"1828800\"/>"
        "<wp:docPr id=\"1\" name=\"Linked picture\"/>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" name=\"linked.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
        "<pic:blipFill><a:blip r:link=\"rIdLinked\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
        "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1828800\" cy=\"1828800\"/></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>");
}

} // namespace

DocxBuilder& DocxBuilder::pages(int count)
{
    pages_ = count;
    return *this;
}

// A null note means no comment, while an empty but non-null note still adds one.
DocxBuilder& DocxBuilder::comment(const QString& note)
{
    comment_ = note;
    return *this;
}

DocxBuilder& DocxBuilder::landscape(bool on)
{
    landscape_ = on;
    return *this;
}

// Pages from this number on take the orientation opposite to landscape(). The default 0, or 1,
// keeps a single section.
DocxBuilder& DocxBuilder::turnedFrom(int page)
{
    turnedFrom_ = page;
    return *this;
}

// The default 0 matches no page.
DocxBuilder& DocxBuilder::emptyPage(int page)
{
    emptyPage_ = page;
    return *this;
}

DocxBuilder& DocxBuilder::text(const QString& body)
{
    text_ = body;
    return *this;
}

DocxBuilder& DocxBuilder::linkedPicture(const QString& url)
{
    pictureUrl_ = url;
    return *this;
}

QByteArray DocxBuilder::contentTypes() const
{
    QByteArray types = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>");
    // Same test as in build() and documentRelationships(), so the part, its content type and its
    // relationship are always added together.
    if (!comment_.isNull())
        types += "<Override PartName=\"/word/comments.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>";
    return types + "</Types>";
}

QByteArray DocxBuilder::comments() const
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<w:comments %1><w:comment w:id=\"0\" w:author=\"Reviewer\" w:initials=\"R\">"
                          "<w:p><w:r><w:t>%2</w:t></w:r></w:p></w:comment></w:comments>")
        .arg(QLatin1String(kWordNamespaces), escaped(comment_))
        .toUtf8();
}

QByteArray DocxBuilder::packageRelationships() const
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
}

QByteArray DocxBuilder::documentRelationships() const
{
    QString rels = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    // Unlike the comment, the picture is keyed on isEmpty(), so an empty url adds nothing.
    if (!pictureUrl_.isEmpty())
        rels += QStringLiteral("<Relationship Id=\"rIdLinked\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                               "Target=\"%1\" TargetMode=\"External\"/>")
                    .arg(escaped(pictureUrl_));
    if (!comment_.isNull())
        rels += QStringLiteral("<Relationship Id=\"rIdComments\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
                               "Target=\"comments.xml\"/>");
    rels += QStringLiteral("</Relationships>");
    return rels.toUtf8();
}

DocxBuilder& DocxBuilder::trackedInsertion(const QString& author)
{
    insertionAuthor_ = author;
    return *this;
}

QByteArray DocxBuilder::document() const
{
    // A null text_ means the default body, while text("") sets an empty body instead.
    const QString body = text_.isNull()
        ? QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(12)
        : text_;
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<w:document %1><w:body>")
                      .arg(QLatin1String(kWordNamespaces));
    // The tracked insertion is a paragraph of its own, placed before page 1's heading.
    if (!insertionAuthor_.isNull())
        xml += QStringLiteral("<w:p><w:ins w:id=\"90\" w:author=\"%1\" w:date=\"2024-01-01T00:00:00Z\"><w:r><w:t>"
                              "A sentence added later.</w:t></w:r></w:ins></w:p>")
                   .arg(escaped(insertionAuthor_));
    // A section's paper: A4, portrait or landscape.
    const auto section = [](bool landscape) {
        // Width and height swap for landscape, and w:orient marks it.
        return QStringLiteral("<w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"%3/>"
                              "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                              "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>")
            .arg(landscape ? 16838 : 11906)
            .arg(landscape ? 11906 : 16838)
            .arg(landscape ? QStringLiteral(" w:orient=\"landscape\"") : QString());
    };
    // Example with pages(4).turnedFrom(3) and landscape off: pages 1 and 2 are portrait, closed by
    // a section paragraph after page 2. Page 3 gets no page break, and the final section, covering
    // pages 3 and 4, is landscape.
    for (int page = 1; page <= pages_; ++page) {
        // The first page of a new section starts on a page of its own already.
        const bool breakBefore = page > 1 && page != turnedFrom_;
        // An empty page still carries the page break, so it keeps its place in the page count.
        if (page == emptyPage_) {
            xml += QStringLiteral("<w:p><w:pPr>%1</w:pPr></w:p>")
                       .arg(breakBefore ? QStringLiteral("<w:pageBreakBefore/>") : QString());
        } else {
            // The heading is 56 half-points against the body's 24, and only page 1's heading
            // carries the comment range.
            xml += paragraph(QStringLiteral("Page %1").arg(page), breakBefore, 56, page == 1 && !comment_.isNull());
            xml += paragraph(body, false, 24);
        }
        // Placed on page 1 even when that page is the empty one.
        if (page == 1 && !pictureUrl_.isEmpty())
            xml += linkedPictureParagraph();
        // A section ends with the properties of its last paragraph.
        if (page + 1 == turnedFrom_)
            xml += QStringLiteral("<w:p><w:pPr>%1</w:pPr></w:p>").arg(section(landscape_));
    }
    // The body's last sectPr covers the last section. It takes the turned orientation only when
    // turnedFrom_ falls within 2..pages_, and otherwise the single orientation of the whole
    // document.
    xml += section(turnedFrom_ > 1 && turnedFrom_ <= pages_ ? !landscape_ : landscape_);
    xml += QStringLiteral("</w:body></w:document>");
    return xml.toUtf8();
}

QByteArray DocxBuilder::build() const
{
    ZipWriter zip;
    // Parts go into the archive in the order of these add() calls, with [Content_Types].xml first.
    zip.add(QStringLiteral("[Content_Types].xml"), contentTypes())
        .add(QStringLiteral("_rels/.rels"), packageRelationships())
        .add(QStringLiteral("word/document.xml"), document())
        .add(QStringLiteral("word/_rels/document.xml.rels"), documentRelationships());
    if (!comment_.isNull())
        zip.add(QStringLiteral("word/comments.xml"), comments());
    return zip.finish();
}

// Opens with O_CREAT and O_TRUNC, so an existing file is overwritten, and mode 0666 is narrowed by
// the umask.
bool DocxBuilder::writeTo(const QString& path) const
{
    // By its bytes: a name that is not valid UTF-8 is a name like any other (nativePath).
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // A file that cannot be opened or created gives false before anything is built.
    if (fd < 0)
        return false;
    const QByteArray bytes = build();
    // A single write() call, so a short write counts as a failure.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() runs even after a failed write, and either failure gives false.
    return ::close(fd) == 0 && written;
}
