#include "OfficeRouteFixtures.h"

#include <sys/resource.h>

#include "engine/pages/PrintedPages.h"
#include "tests/support/DocxBuilder.h"
#include "tests/support/ZipWriter.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

#include <cstring>
#include <exception>
#include <tuple>

namespace officeroutes {

namespace {

constexpr const char* kOdfManifestNamespace = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

// The mimetype entry is added first, ahead of content and manifest. The manifest lists the package
// root with that media type, and contentEntry is spliced in after it as further file entries.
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

// A free font the project installs; monospaced and bold, so that it looks nothing like
// what LibreOffice puts in place of a family it does not know.
const char* const kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf";
// A family no system has: only a document's embedded font can supply it.
const char* const kFamily = "Vellum Embedded Probe";
// The key Word obfuscates an embedded font with, as its font table names it.
const char* const kFontKey = "{5A3E1C2B-7D49-4F60-9B8A-0C1D2E3F4A5B}";

// Pads a copy with zeros to a multiple of four and sums big-endian 32-bit words, wrapping modulo
// 2^32; a 6-byte table, for example, is summed as two words, the second ending in two zero bytes.
quint32 tableChecksum(const QByteArray& table)
{
    QByteArray padded = table;
    padded.append((4 - padded.size() % 4) % 4, '\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += qFromBigEndian<quint32>(padded.constData() + i);
    return sum;
}

// The TrueType font with its naming table replaced by one that calls it family (Windows
// names, as fonts embedded by Word carry). The new table is appended; the old one stays
// unreferenced.
QByteArray renamedFont(QByteArray font, const QString& family)
{
    // Name IDs 1, 2, 4 and 6 are the family, subfamily, full and PostScript names; the PostScript
    // name is the family with its spaces removed.
    const QList<QPair<quint16, QString>> names = {
        {1, family}, {2, QStringLiteral("Regular")}, {4, family}, {6, QString(family).remove(QLatin1Char(' '))}};
    QByteArray records, strings;
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        // Each UTF-16 unit is written high byte first, the big-endian form that Windows-platform
        // names use.
        for (const QChar c : text) {
            utf16.append(char(c.unicode() >> 8));
            utf16.append(char(c.unicode() & 0xff));
        }
        // Each record is six big-endian 16-bit fields (platform 3, encoding 1, language 0x409,
        // name ID, byte length, offset into the string storage), so 12 bytes per record.
        for (const quint16 field : {quint16(3), quint16(1), quint16(0x409), id, quint16(utf16.size()), quint16(strings.size())}) {
            records.append(char(field >> 8));
            records.append(char(field & 0xff));
        }
        strings += utf16;
    }
    QByteArray table;
    // Header: format 0, record count, and storage offset = 6-byte header + records; four names
    // give 48 bytes of records, so strings start at 54.
    for (const quint16 field : {quint16(0), quint16(names.size()), quint16(6 + records.size())}) {
        table.append(char(field >> 8));
        table.append(char(field & 0xff));
    }
    table += records + strings;

    // Pads the font to a four-byte boundary so the appended table starts aligned, and offset
    // points at its first byte.
    font.append((4 - font.size() % 4) % 4, '\0');
    const quint32 offset = quint32(font.size());
    font += table;
    // numTables sits at offset 4 of the offset table; the directory starts at 12 with 16-byte
    // entries of tag, checksum, offset and length.
    const quint16 tables = qFromBigEndian<quint16>(font.constData() + 4);
    for (int i = 0; i < tables; ++i) {
        char* entry = font.data() + 12 + 16 * i;
        if (QByteArray(entry, 4) == "name") {
            qToBigEndian<quint32>(tableChecksum(table), entry + 4);
            qToBigEndian<quint32>(offset, entry + 8);
            qToBigEndian<quint32>(quint32(table.size()), entry + 12);
        }
    }
    return font;
}

// Obfuscates a font as Word stores it in a package: its first 32 bytes XORed with the 16
// bytes of the key, which are the key's hexadecimal digits read from its end.
QByteArray obfuscated(QByteArray font, const QString& key)
{
    // Strips braces and hyphens from the key, leaving only its hexadecimal digits; fromHex turns
    // each pair into one byte.
    const QByteArray digits = key.toLatin1().replace("{", "").replace("}", "").replace("-", "");
    QByteArray bytes = QByteArray::fromHex(digits);
    // After reversing, font byte i is XORed with key byte i % 16, so bytes 0 and 16 use the same
    // key byte.
    std::reverse(bytes.begin(), bytes.end());
    for (int i = 0; i < 32 && i < font.size(); ++i)
        font[i] = char(font[i] ^ bytes[i % 16]);
    return font;
}

} // namespace

// The text is repeated ten times, and every occurrence of "Liberation Serif" in the main part is
// replaced by kFamily, so the runs ask for the family that only the embedded font supplies.
QByteArray familyDocument(const QString& embedElement, const QString& prefix)
{
    const DocxBuilder builder =
        DocxBuilder().text(QStringLiteral("Sphinx of black quartz, judge my vow. ").repeated(10));
    const QByteArray family = kFamily;
    QByteArray document = builder.document();
    document.replace("Liberation Serif", family);
    QByteArray types = builder.contentTypes();
    // Inserted just before the closing tag, these add the odttf default and the font table's
    // override to the builder's type list.
    types.replace("</Types>", "<Default Extension=\"odttf\" "
                              "ContentType=\"application/vnd.openxmlformats-officedocument.obfuscatedFont\"/>"
                              "<Override PartName=\"/word/fontTable.xml\" ContentType=\"application/"
                              "vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/></Types>");
    QByteArray relationships = builder.documentRelationships();
    relationships.replace("</Relationships>",
                          "<Relationship Id=\"rIdFonts\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                          "2006/relationships/fontTable\" Target=\"fontTable.xml\"/></Relationships>");
    // prefix binds the font table's elements and attributes to the word-processing namespace under
    // another name; the r prefix stays fixed.
    const QByteArray p = prefix.toLatin1();
    QByteArray fontTable = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + p + ":fonts xmlns:" + p
        + "=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><"
        + p + ":font " + p + ":name=\"" + family + "\"><" + p + ":family " + p + ":val=\"modern\"/><" + p + ":pitch " + p
        + ":val=\"fixed\"/>";
    // Without embedElement the font table only describes the family (modern, fixed pitch) and no
    // font part or font relationships part is added.
    if (!embedElement.isEmpty())
        fontTable += "<" + p + ":" + embedElement.toLatin1() + " r:id=\"rIdFont1\" " + p + ":fontKey=\"" + kFontKey + "\"/>";
    fontTable += "</" + p + ":font></" + p + ":fonts>";

    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"), types)
        .add(QStringLiteral("_rels/.rels"), builder.packageRelationships())
        .add(QStringLiteral("word/document.xml"), document)
        .add(QStringLiteral("word/_rels/document.xml.rels"), relationships)
        .add(QStringLiteral("word/fontTable.xml"), fontTable);
    if (!embedElement.isEmpty()) {
        QFile font(QString::fromLatin1(kFontFile));
        // A missing font file ends the whole test process through qFatal rather than producing a
        // document without its font.
        if (!font.open(QIODevice::ReadOnly))
            qFatal("missing %s", kFontFile);
        // rIdFont1 matches the r:id written on the embed element in the font table.
        zip.add(QStringLiteral("word/_rels/fontTable.xml.rels"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rIdFont1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/font\" "
                "Target=\"fonts/font1.odttf\"/></Relationships>")
            .add(QStringLiteral("word/fonts/font1.odttf"),
                 obfuscated(renamedFont(font.readAll(), QString::fromLatin1(kFamily)), QString::fromLatin1(kFontKey)),
                 ZipWriter::Compression::Deflated);
    }
    return zip.finish();
}


// authors must not be empty: the builder makes the first author's insertion, and each further
// author gets a paragraph with w:id 90 + i.
QByteArray trackedByAuthors(const QStringList& authors)
{
    const DocxBuilder builder = DocxBuilder().trackedInsertion(authors.first());
    QByteArray document = builder.document();
    QByteArray more;
    for (int i = 1; i < authors.size(); ++i)
        more += "<w:p><w:ins w:id=\"" + QByteArray::number(90 + i) + "\" w:author=\"" + authors[i].toUtf8() +
                "\" w:date=\"2024-01-02T00:00:00Z\"><w:r><w:t>Another sentence by " + authors[i].toUtf8() +
                ".</w:t></w:r></w:ins></w:p>";
    // The further authors' paragraphs go right after the first closing paragraph tag, in the order
    // given.
    const qsizetype end = document.indexOf("</w:p>") + 6;
    document.insert(end, more);
    return ZipWriter()
        .add(QStringLiteral("[Content_Types].xml"), builder.contentTypes())
        .add(QStringLiteral("_rels/.rels"), builder.packageRelationships())
        .add(QStringLiteral("word/document.xml"), document)
        .add(QStringLiteral("word/_rels/document.xml.rels"), builder.documentRelationships())
        .finish();
}

// The list is in byte order of names: "comment-and-tracked" sorts before "comment." because '-'
// comes before '.'.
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
    // A fixed byte pattern, not real ciphertext: byte i is (131 i + 7) mod 256, so 7, 138, 13, and
    // so on; 1216 bytes is 76 blocks of 16.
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
    // The package says text-master, while content.xml holds an ordinary text body with one
    // paragraph.
    return odfPackage("application/vnd.oasis.opendocument.text-master", content,
                      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>");
}

QByteArray damagedDocx()
{
    const DocxBuilder builder;
    // Every part except the main one is valid, so the archive itself opens; only
    // word/document.xml, 4000 bytes of 0x01, fails to parse.
    return ZipWriter()
        .add(QStringLiteral("[Content_Types].xml"), builder.contentTypes())
        .add(QStringLiteral("_rels/.rels"), builder.packageRelationships())
        .add(QStringLiteral("word/document.xml"), QByteArray(4000, '\x01'))
        .add(QStringLiteral("word/_rels/document.xml.rels"), builder.documentRelationships())
        .finish();
}

QByteArray docxFailingItsChecksum()
{
    // Deflated: LibreOffice checks the checksum of what it inflates.
    const DocxBuilder builder;
    QByteArray zip = ZipWriter()
                         .add(QStringLiteral("[Content_Types].xml"), builder.contentTypes())
                         .add(QStringLiteral("_rels/.rels"), builder.packageRelationships())
                         .add(QStringLiteral("word/document.xml"), builder.document(), ZipWriter::Compression::Deflated)
                         .add(QStringLiteral("word/_rels/document.xml.rels"), builder.documentRelationships())
                         .finish();
    const QByteArray name = "word/document.xml";
    // The checksum is at offset 14 of a local header and 16 of a central directory entry;
    // the name follows at 30 and 46.
    for (const auto& [signature, checksumAt, nameAt] :
         {std::tuple{QByteArray("PK\x03\x04"), 14, 30}, std::tuple{QByteArray("PK\x01\x02"), 16, 46}}) {
        // Signatures can also turn up inside compressed data, so only matches followed by the name
        // word/document.xml are changed; each hit flips bits of the CRC-32's lowest byte, leaving
        // both headers equal to each other but wrong for the data.
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4))
            if (zip.mid(at + nameAt, name.size()) == name)
                zip[at + checksumAt] = char(zip[at + checksumAt] ^ 0x5a);
    }
    return zip;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Empty bytes return false without opening the file; otherwise the file is truncated and true
    // means every byte was written.
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QString pageDifference(const QString& pdf, const QString& reference)
{
    try {
        const vellumengine::PrintedPages ours(pdf.toStdString());
        const vellumengine::PrintedPages theirs(reference.toStdString());
        // Page counts are compared first; after that the first page that cannot be drawn or has
        // another size ends the comparison.
        if (ours.count() != theirs.count())
            return QStringLiteral("%1 pages, not %2").arg(ours.count()).arg(theirs.count());
        for (int page = 0; page < ours.count(); ++page) {
            const auto a = ours.render(page, 96);
            const auto b = theirs.render(page, 96);
            if (!a.pixels.pixels || !b.pixels.pixels)
                return QStringLiteral("page %1 cannot be drawn").arg(page + 1);
            if (a.pixels.width != b.pixels.width || a.pixels.height != b.pixels.height)
                return QStringLiteral("page %1 has another size").arg(page + 1);
            // Only width × 4 bytes per row are compared, so padding past each row's pixels is
            // ignored even when the two strides differ; pages are reported from 1, rows from 0.
            for (int y = 0; y < a.pixels.height; ++y)
                if (std::memcmp(a.pixels.pixels + qsizetype(y) * a.pixels.bytesPerRow,
                                b.pixels.pixels + qsizetype(y) * b.pixels.bytesPerRow, std::size_t(a.pixels.width) * 4) != 0)
                    return QStringLiteral("page %1 differs from row %2 on").arg(page + 1).arg(y);
        }
    } catch (const std::exception& e) {
        // Failures opening or drawing either PDF come back as the exception's message instead of a
        // difference.
        return QString::fromStdString(e.what());
    }
    return {};
}

long long childrenTime()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // Sums user and system time of ended, waited-for children; 1 s user and 0.25 s system give
    // 1,250,000.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

} // namespace officeroutes
