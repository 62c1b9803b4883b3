#include "OfficeRouteFixtures.h"

#include "PrintedPages.h"
#include "tests/support/DocxBuilder.h"
#include "tests/support/ZipWriter.h"

#include <QFile>

#include <cstring>
#include <exception>

namespace officeroutes {

namespace {

constexpr const char* kOdfManifestNamespace = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

QByteArray odfPackage(const QByteArray& mimetype, const QByteArray& content, const QByteArray& contentEntry)
{
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest xmlns:manifest=\"" +
        QByteArray(kOdfManifestNamespace) +
        "\" manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
        "manifest:media-type=\"" +
        mimetype + "\"/>" + contentEntry + "</manifest:manifest>";
    return ZipWriter()
        .add(QStringLiteral("mimetype"), mimetype)
        .add(QStringLiteral("content.xml"), content, ZipWriter::Compression::Deflated)
        .add(QStringLiteral("META-INF/manifest.xml"), manifest, ZipWriter::Compression::Deflated)
        .finish();
}

} // namespace

QByteArray trackedByAuthors(const QStringList& authors)
{
    const DocxBuilder builder = DocxBuilder().trackedInsertion(authors.first());
    QByteArray document = builder.document();
    QByteArray more;
    for (int i = 1; i < authors.size(); ++i)
        more += "<w:p><w:ins w:id=\"" + QByteArray::number(90 + i) + "\" w:author=\"" + authors[i].toUtf8() +
                "\" w:date=\"2024-01-02T00:00:00Z\"><w:r><w:t>Another sentence by " + authors[i].toUtf8() +
                ".</w:t></w:r></w:ins></w:p>";
    const qsizetype end = document.indexOf("</w:p>") + 6;
    document.insert(end, more);
    return ZipWriter()
        .add(QStringLiteral("[Content_Types].xml"), builder.contentTypes())
        .add(QStringLiteral("_rels/.rels"), builder.packageRelationships())
        .add(QStringLiteral("word/document.xml"), document)
        .add(QStringLiteral("word/_rels/document.xml.rels"), builder.documentRelationships())
        .finish();
}

QList<Fixture> printedFixtures()
{
    const QString note = QStringLiteral("A reviewer's note in the margin");
    QByteArray both;
    {
        // A comment and a tracked change in one document.
        const DocxBuilder builder = DocxBuilder().comment(note).trackedInsertion(QStringLiteral("Dora"));
        both = builder.build();
    }
    return {
        {QStringLiteral("comment-and-tracked.docx"), both},
        {QStringLiteral("comment.docx"), DocxBuilder().comment(note).pages(2).build()},
        {QStringLiteral("long.docx"), DocxBuilder().pages(30).build()},
        {QStringLiteral("plain.docx"), DocxBuilder().build()},
        {QStringLiteral("tracked-ann-bob.docx"), trackedByAuthors({QStringLiteral("Ann"), QStringLiteral("Bob")})},
        {QStringLiteral("tracked-carl-bob.docx"), trackedByAuthors({QStringLiteral("Carl"), QStringLiteral("Bob")})},
    };
}

QByteArray encryptedOdt()
{
    // The manifest says content.xml is encrypted (AES-256, its key derived with PBKDF2):
    // LibreOffice asks for the password before it reads a byte of it.
    const QByteArray sixteen = QByteArray(16, 'v').toBase64();
    const QByteArray entry =
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\" "
        "manifest:size=\"1200\"><manifest:encryption-data "
        "manifest:checksum-type=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0#sha256-1k\" manifest:checksum=\"" +
        QByteArray(32, 'c').toBase64() +
        "\"><manifest:algorithm manifest:algorithm-name=\"http://www.w3.org/2001/04/xmlenc#aes256-cbc\" "
        "manifest:initialisation-vector=\"" +
        sixteen +
        "\"/><manifest:start-key-generation manifest:start-key-generation-name=\"http://www.w3.org/2000/09/"
        "xmldsig#sha256\" manifest:key-size=\"32\"/><manifest:key-derivation manifest:key-derivation-name=\"PBKDF2\" "
        "manifest:key-size=\"32\" manifest:iteration-count=\"1000\" manifest:salt=\"" +
        sixteen + "\"/></manifest:encryption-data></manifest:file-entry>";
    QByteArray content(1216, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131 + 7) & 0xff);
    return odfPackage("application/vnd.oasis.opendocument.text", content, entry);
}

QByteArray masterDocument()
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\"><office:body>"
        "<office:text><text:p>A master document.</text:p></office:text></office:body></office:document-content>";
    return odfPackage("application/vnd.oasis.opendocument.text-master", content,
                      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>");
}

QByteArray damagedDocx()
{
    const DocxBuilder builder;
    return ZipWriter()
        .add(QStringLiteral("[Content_Types].xml"), builder.contentTypes())
        .add(QStringLiteral("_rels/.rels"), builder.packageRelationships())
        .add(QStringLiteral("word/document.xml"), QByteArray(4000, '\x01'))
        .add(QStringLiteral("word/_rels/document.xml.rels"), builder.documentRelationships())
        .finish();
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QString pageDifference(const QString& pdf, const QString& reference)
{
    try {
        const vellumengine::PrintedPages ours(pdf.toStdString());
        const vellumengine::PrintedPages theirs(reference.toStdString());
        if (ours.count() != theirs.count())
            return QStringLiteral("%1 pages, not %2").arg(ours.count()).arg(theirs.count());
        for (int page = 0; page < ours.count(); ++page) {
            const auto a = ours.render(page, 96);
            const auto b = theirs.render(page, 96);
            if (!a.pixels.pixels || !b.pixels.pixels)
                return QStringLiteral("page %1 cannot be drawn").arg(page + 1);
            if (a.pixels.width != b.pixels.width || a.pixels.height != b.pixels.height)
                return QStringLiteral("page %1 has another size").arg(page + 1);
            for (int y = 0; y < a.pixels.height; ++y)
                if (std::memcmp(a.pixels.pixels + qsizetype(y) * a.pixels.bytesPerRow,
                                b.pixels.pixels + qsizetype(y) * b.pixels.bytesPerRow, std::size_t(a.pixels.width) * 4) != 0)
                    return QStringLiteral("page %1 differs from row %2 on").arg(page + 1).arg(y);
        }
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

} // namespace officeroutes
