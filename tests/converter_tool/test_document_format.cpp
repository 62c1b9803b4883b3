// What the engine accepts as a word-processing document, judged by content alone.

#include "engine/package/DocumentFormat.h"
#include "engine/VellumEngine.h"

#include "tests/support/DocxBuilder.h"
#include "tests/support/ZipWriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <bit>

// Checks what vellumengine::identifyDocument makes of a file from its bytes alone. Helpers in the
// anonymous namespace build packages, compound files and damaged copies in memory, and write()
// saves each one to a single temporary path before the engine reads it. accepted expects a given
// DocumentFormat. refused expects an Error of kind Load whose message contains a cause.
// damageIsNamed allows either a refusal matching a pattern or acceptance as WordProcessingML with
// a damage text matching a pattern. Its rows find ZIP records with layoutOf and corrupt them with
// flipped, so they rely on packages that end in a comment-free end record. The metatype
// declaration lets DocumentFormat serve as a QTest data column.
Q_DECLARE_METATYPE(vellumengine::DocumentFormat)

namespace {

// A minimal compound file (512-byte sectors: header, one allocation-table sector, one
// directory sector) holding empty entries of the given names (at most three).
QByteArray compoundFile(const QStringList& streams)
{
    // Writes v little-endian into four bytes starting at at; the buffer must already be long
    // enough, since it is indexed, not grown.
    auto put32 = [](QByteArray& b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // The result is three 512-byte blocks joined in order: this header, then the allocation table
    // as sector 0, then the directory as sector 1.
    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8));
    header[0x18] = 0x3e;
    header[0x1a] = 3;
    header[0x1c] = char(0xfe);
    header[0x1d] = char(0xff);
    header[0x1e] = 9; // 512-byte sectors
    header[0x20] = 6;
    put32(header, 0x2c, 1);          // one allocation-table sector
    put32(header, 0x30, 1);          // directory in sector 1
    put32(header, 0x38, 4096);
    put32(header, 0x3c, 0xfffffffe); // no mini table
    put32(header, 0x44, 0xfffffffe); // no extra table index
    // The header has 109 slots naming allocation-table sectors; only the first is used, pointing
    // at sector 0, and the rest are set to all ones.
    for (int i = 0; i < 109; ++i)
        put32(header, 0x4c + 4 * i, i == 0 ? 0 : 0xffffffff);

    // Every slot starts at all ones, so only the first two entries below, for sectors 0 and 1, are
    // set.
    QByteArray fat(512, char(0xff));
    put32(fat, 0, 0xfffffffd); // sector 0 is the table itself
    put32(fat, 4, 0xfffffffe); // sector 1, the directory, ends its chain

    // Each directory entry takes 128 bytes, so the one sector holds four: the root plus at most
    // three streams, which is why the loop stops at 4.
    QByteArray directory(512, '\0');
    const QStringList names = QStringList{QStringLiteral("Root Entry")} + streams;
    for (int i = 0; i < names.size() && i < 4; ++i) {
        const int at = i * 128;
        // Names are stored as UTF-16LE by writing each Latin-1 byte at an even offset and leaving
        // the high byte zero.
        for (int c = 0; c < names[i].size(); ++c)
            directory[at + 2 * c] = names[i][c].toLatin1();
        // The name length counts bytes including a two-byte terminator: "Root Entry" has 10
        // characters, so it gets 22.
        directory[at + 0x40] = char((names[i].size() + 1) * 2);
        // The root entry gets a different type byte from the stream entries that follow it.
        directory[at + 0x42] = i == 0 ? 5 : 2;
        directory[at + 0x43] = 1; // black, in the tree of names
        // The root's child is the first entry; the entries are a chain of right siblings.
        const int count = int(names.size() < 4 ? names.size() : 4);
        put32(directory, at + 0x44, 0xffffffff);
        // Worked through for streams EncryptionInfo and EncryptedPackage: count is 3, the root
        // gets no sibling, entry 1 points to 2, and entry 2 ends the chain.
        put32(directory, at + 0x48, i > 0 && i + 1 < count ? quint32(i + 1) : 0xffffffff);
        put32(directory, at + 0x4c, i == 0 && count > 1 ? 1 : 0xffffffff);
        // Each entry's starting sector marks an ended chain, and its size bytes are left at zero,
        // so every stream is empty.
        put32(directory, at + 0x74, 0xfffffffe);
    }
    return header + fat + directory;
}

// An ODF-like package whose format is carried only by the mimetype entry, written first, with a
// token content.xml beside it.
QByteArray odfPackage(const QByteArray& mimetype)
{
    return ZipWriter()
        .add(QStringLiteral("mimetype"), mimetype)
        .add(QStringLiteral("content.xml"), "<office:document-content/>")
        .finish();
}

// Its content types declare a spreadsheet workbook as the main part and it has no word part, so it
// is a valid package of the wrong kind.
QByteArray spreadsheetPackage()
{
    return ZipWriter()
        .add(QStringLiteral("[Content_Types].xml"),
             "<Types><Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>")
        .add(QStringLiteral("xl/workbook.xml"), "<workbook/>")
        .finish();
}

// Has the content types and package relationships of a DocxBuilder document but no
// word/document.xml entry.
QByteArray packageWithoutMainPart()
{
    const DocxBuilder docx;
    return ZipWriter()
        .add(QStringLiteral("[Content_Types].xml"), docx.contentTypes())
        .add(QStringLiteral("_rels/.rels"), docx.packageRelationships())
        .finish();
}

QByteArray macroEnabledPackage()
{
    const DocxBuilder docx;
    QByteArray types = docx.contentTypes();
    // Only the main part's content type changes, to the macro-enabled variant; the rows expect it
    // to be identified as WordProcessingML all the same.
    types.replace("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
                  "application/vnd.ms-word.document.macroEnabled.main+xml");
    return ZipWriter()
        .add(QStringLiteral("[Content_Types].xml"), types)
        .add(QStringLiteral("_rels/.rels"), docx.packageRelationships())
        .add(QStringLiteral("word/document.xml"), docx.document())
        .finish();
}

QByteArray withDamagedContentTypes()
{
    QByteArray bytes = DocxBuilder().build();
    // The text can be found in the raw bytes only because the part is stored uncompressed; at + 1
    // is the 'T' of "<Types".
    const qsizetype at = bytes.indexOf("<Types");
    bytes[at + 1] = 'X'; // stored entry: the byte changes, its checksum no longer matches
    return bytes;
}

// A package whose document part is deflated: inflated bytes, and the size it declares
// for them (the real size when declared is 0).
QByteArray deflatedDocument(const QByteArray& document, quint32 declared = 0)
{
    const DocxBuilder docx;
    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"), docx.contentTypes())
        .add(QStringLiteral("_rels/.rels"), docx.packageRelationships())
        .add(QStringLiteral("word/document.xml"), document, ZipWriter::Compression::Deflated);
    // Zero keeps the size ZipWriter computed; any other value replaces the declared uncompressed
    // size of the document part.
    if (declared)
        zip.declare(QStringLiteral("word/document.xml"), declared);
    return zip.finish();
}

// The document part of a DocxBuilder document, padded with a comment of size bytes of
// one repeated character (packs about a thousand to one).
QByteArray paddedDocument(qsizetype size)
{
    QByteArray document = DocxBuilder().document();
    // The comment goes just before <w:body>; for 900 << 10 that is 921,600 bytes of 'a', and for 8
    // << 20 it is 8,388,608.
    document.insert(document.indexOf("<w:body>"), "<!--" + QByteArray(size, 'a') + "-->");
    return document;
}

// A package with so many entries that its table of contents needs the ZIP64 format.
QByteArray zip64Package()
{
    const DocxBuilder docx;
    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"), docx.contentTypes())
        .add(QStringLiteral("_rels/.rels"), docx.packageRelationships())
        .add(QStringLiteral("word/document.xml"), docx.document());
    // 65,536 empty entries plus the three real parts make 65,539, more than the 16-bit entry count
    // of a plain end record can hold.
    for (int i = 0; i < 65536; ++i)
        zip.add(QStringLiteral("customXml/n%1").arg(i), QByteArray());
    return zip.finish();
}

// A .docx whose parts are all deflated, with a part besides those the engine reads itself
// (word/styles.xml), for damage that LibreOffice may get past.
QByteArray deflatedDocx()
{
    const DocxBuilder docx;
    QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
    // The style ids come from i * 7919 % 1000, giving 0, 919, 838, 757 for i from 0 to 3, so
    // neighbouring styles differ in more than a counter.
    for (int i = 0; i < 40; ++i)
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"Style" + QByteArray::number(i * 7919 % 1000) +
                  "\"><w:name w:val=\"Style " + QByteArray::number(i) + "\"/></w:style>";
    styles += "</w:styles>";
    const auto deflated = ZipWriter::Compression::Deflated;
    return ZipWriter()
        .add(QStringLiteral("[Content_Types].xml"), docx.contentTypes(), deflated)
        .add(QStringLiteral("_rels/.rels"), docx.packageRelationships(), deflated)
        .add(QStringLiteral("word/document.xml"), docx.document(), deflated)
        .add(QStringLiteral("word/_rels/document.xml.rels"), docx.documentRelationships(), deflated)
        .add(QStringLiteral("word/styles.xml"), styles, deflated)
        .finish();
}

// Where an entry's records lie in a package: its local header, its stored data, its
// entry in the central directory; and where the end record is.
struct EntryLayout {
    // Offset of the entry's local file header, or -1 when layoutOf finds no entry of that name.
    qsizetype localHeader = -1;
    // Offset of the entry's first compressed byte, just past the local header's name and extra
    // field.
    qsizetype data = -1;
    // The compressed size from the central directory entry, not the unpacked size.
    qsizetype dataSize = 0;
    // Offset of the entry's central directory record, or -1 when the name is not found.
    qsizetype centralEntry = -1;
};

quint32 get32(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    // Reads four bytes little-endian from the highest down, so bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

quint16 get16(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// The end record is the last 22 bytes of a package without a comment.
qsizetype endRecord(const QByteArray& zip)
{
    // This offset does not hold for ZIP64 packages, so it is only used on packages built by
    // deflatedDocx and deflatedDocument.
    return zip.size() - 22;
}

EntryLayout layoutOf(const QByteArray& zip, const QByteArray& name)
{
    EntryLayout layout;
    const qsizetype end = endRecord(zip);
    // The end record holds the central directory's offset at +16 and its entry count at +10.
    qsizetype at = get32(zip, end + 16);
    for (int i = 0; i < get16(zip, end + 10); ++i) {
        // Central directory records hold compressed size at +20, unpacked size at +24, name length
        // at +28, extra and comment lengths at +30 and +32, local header offset at +42, and the
        // name from +46.
        const qsizetype nameLength = get16(zip, at + 28);
        if (zip.mid(at + 46, nameLength) == name) {
            layout.centralEntry = at;
            layout.localHeader = get32(zip, at + 42);
            layout.dataSize = get32(zip, at + 20);
            // The local header is 30 fixed bytes followed by its own name and extra field, whose
            // lengths sit at +26 and +28 and may differ from the central ones.
            layout.data = layout.localHeader + 30 + get16(zip, layout.localHeader + 26) +
                          get16(zip, layout.localHeader + 28);
        }
        // The loop keeps walking after a match, so if a name occurs twice the last entry wins.
        at += 46 + nameLength + get16(zip, at + 30) + get16(zip, at + 32);
    }
    return layout;
}

// The package with bit `bit` of the little-endian field at `at` flipped.
QByteArray flipped(QByteArray zip, qsizetype at, int bit)
{
    // Bits count from the least significant bit of the first byte, so bit 9 is bit 1 of byte at +
    // 1; the package is taken by value, so the caller's copy is unchanged.
    zip[at + bit / 8] = char(zip[at + bit / 8] ^ (1 << (bit % 8)));
    return zip;
}

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(VELLUMCAST_FIXTURES "/") + name);
    // A missing or unreadable fixture yields an empty array, and that row then meets the "file is
    // empty" refusal instead of its expected cause.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each slot named with _data supplies the rows for the test slot of the same name, which QTest
// runs once per row.
class TestDocumentFormat : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString write(const QByteArray& bytes)
    {
        // Every row reuses one path, truncated on each write, in a directory that is removed along
        // with the test object.
        const QString path = dir_.filePath(QStringLiteral("document.docx"));
        QFile file(path);
        // A short write would test the wrong bytes, so it aborts the whole run instead of failing
        // one row.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test document");
        return path;
    }

private slots:
    void accepted_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<vellumengine::DocumentFormat>("format");
        using F = vellumengine::DocumentFormat;
        QTest::newRow("docx") << DocxBuilder().pages(2).build() << F::WordProcessingML;
        QTest::newRow("macro-enabled docx") << macroEnabledPackage() << F::WordProcessingML;
        QTest::newRow("odt") << odfPackage("application/vnd.oasis.opendocument.text") << F::OpenDocumentText;
        QTest::newRow("odt template") << odfPackage("application/vnd.oasis.opendocument.text-template")
                                      << F::OpenDocumentText;
        QTest::newRow("legacy Word") << compoundFile({QStringLiteral("WordDocument"), QStringLiteral("1Table")})
                                     << F::LegacyWord;
        QTest::newRow("rtf") << QByteArray("{\\rtf1\\ansi Hello}") << F::RichText;
        // The package needs ZIP64 only for its entry count; its three real parts are ordinary.
        QTest::newRow("ZIP64 package") << zip64Package() << F::WordProcessingML;
        // Shows that a high ratio alone is not refused: 921,600 bytes of padding is accepted,
        // while the 8 MB row in refused_data is not.
        QTest::newRow("small document part packed a thousand to one")
            << deflatedDocument(paddedDocument(900 << 10)) << F::WordProcessingML;
    }
    void accepted()
    {
        QFETCH(QByteArray, content);
        QFETCH(vellumengine::DocumentFormat, format);
        // Throws vellumengine::Error for content that is refused; QtTest then reports the row as
        // failed.
        QCOMPARE(vellumengine::identifyDocument(write(content).toStdString()).format, format);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("cause");
        const QByteArray docx = DocxBuilder().build();
        QTest::newRow("empty") << QByteArray() << "the file is empty";
        QTest::newRow("plain text") << QByteArray("Dear Sir,\nthis is not a document.\n")
                                    << "not a word-processing document";
        QTest::newRow("random bytes") << QByteArray("\x13\x88\xfe\x01\x00\x7f\x42\x99garbage", 16)
                                      << "not a word-processing document";
        QTest::newRow("spreadsheet package") << spreadsheetPackage() << "not a word-processing document";
        QTest::newRow("plain zip") << ZipWriter().add(QStringLiteral("a.txt"), "hello").finish()
                                   << "not a word-processing document";
        QTest::newRow("odf spreadsheet") << odfPackage("application/vnd.oasis.opendocument.spreadsheet")
                                         << "not a word-processing document";
        QTest::newRow("legacy spreadsheet") << compoundFile({QStringLiteral("Workbook")})
                                            << "not a word-processing document";
        // Half the bytes lose the central directory and end record, which sit at the end of the
        // package.
        QTest::newRow("truncated docx") << docx.left(docx.size() / 2) << "damaged document";
        // Dropping one byte shortens the 22-byte end record, so it can no longer be found at its
        // fixed offset.
        QTest::newRow("docx cut before its last byte") << docx.chopped(1) << "damaged document";
        QTest::newRow("main part missing") << packageWithoutMainPart() << "damaged document";
        QTest::newRow("damaged part") << withDamagedContentTypes() << "damaged document";
        QTest::newRow("encrypted package") << compoundFile({QStringLiteral("EncryptionInfo"),
                                                            QStringLiteral("EncryptedPackage")})
                                           << "password-protected";
        QTest::newRow("real password-protected document") << fixture(QStringLiteral("password-protected.docx"))
                                                          << "password-protected";
        QTest::newRow("document part of 8 MB packed a thousand to one")
            << deflatedDocument(paddedDocument(8 << 20)) << "too large when unpacked";
        // The part actually inflates to about 4 MB but declares 4096 bytes, about a thousand times
        // less.
        QTest::newRow("document part that inflates past its declared size")
            << deflatedDocument(paddedDocument(4 << 20), 4096) << "too large when unpacked";
        // 700 bytes keep the 512-byte header and 188 bytes of the allocation table, so the
        // directory sector at offset 1024 is missing.
        QTest::newRow("compound file cut short")
            << compoundFile({QStringLiteral("WordDocument")}).left(700) << "damaged document";
    }
    // What a damaged package is found to be, at every place a single bit (or a few bytes)
    // can go wrong: the document is refused when the package cannot be read at all or a
    // part the engine reads itself is damaged; otherwise it goes on to LibreOffice (which
    // gets past some damage) with what was found, to tell if LibreOffice cannot open it.
    // "Too large when unpacked" is only for packages that really are.
    void damageIsNamed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("refusal"); // a pattern; empty when the package goes on
        QTest::addColumn<QString>("found");   // a pattern; empty when nothing is found
        // Every offset below comes from this one package, so each row corrupts a single record of
        // an otherwise intact copy.
        const QByteArray docx = deflatedDocx();
        const EntryLayout styles = layoutOf(docx, "word/styles.xml");
        const EntryLayout types = layoutOf(docx, "[Content_Types].xml");
        const EntryLayout document = layoutOf(docx, "word/document.xml");
        // The unpacked size at +24 of the central record, used to choose bits that make it a
        // little smaller or larger.
        const quint32 stylesSize = get32(docx, styles.centralEntry + 24);
        const QString partDamaged = QStringLiteral("^part word/styles.xml (fails its checksum|does not unpack \\(its "
                                                   "compressed data is invalid\\))$");
        // The lowest set and the lowest clear bit of a size, for a size a little smaller and
        // a little larger.
        const int setBit = std::countr_zero(stylesSize);
        // For a size of 12, setBit is 2 and flipping it gives 8; clearBit is 0 and flipping it
        // gives 13.
        const int clearBit = std::countr_one(stylesSize);

        QTest::newRow("intact") << docx << "" << "";
        const QString headers = QStringLiteral("^the package's local headers disagree with its table of contents$");
        QTest::newRow("local header: signature") << flipped(docx, styles.localHeader, 1) << "" << headers;
        // An off-by-one name length moves where the data seems to start, so the part fails to
        // unpack or fails its checksum.
        QTest::newRow("local header: name length") << flipped(docx, styles.localHeader + 26, 0) << "" << partDamaged;
        // Bit 3 of the local header's checksum field at +14 is flipped, so it no longer agrees
        // with the central copy.
        QTest::newRow("local header: checksum") << flipped(docx, styles.localHeader + 14, 3) << "" << headers;
        QTest::newRow("compressed data: first byte") << flipped(docx, styles.data, 2) << "" << partDamaged;
        QTest::newRow("compressed data: middle") << flipped(docx, styles.data + styles.dataSize / 2, 5) << ""
                                                 << partDamaged;
        QByteArray zeroed = docx;
        zeroed.replace(styles.data + styles.dataSize / 3, 4, QByteArray(4, '\0'));
        QTest::newRow("compressed data: four bytes zeroed") << zeroed << "" << partDamaged;
        QTest::newRow("compressed data of a part the engine reads")
            << flipped(docx, types.data + types.dataSize / 2, 3)
            << "^damaged document: part \\[Content_Types\\].xml (fails its checksum|does not unpack)" << "";
        QTest::newRow("central directory: checksum") << flipped(docx, styles.centralEntry + 16, 0) << ""
                                                     << "^part word/styles.xml fails its checksum$";
        QTest::newRow("central directory: size a little smaller")
            << flipped(docx, styles.centralEntry + 24, setBit) << ""
            << "^part word/styles.xml is longer than its declared size$";
        QTest::newRow("central directory: size a little larger")
            << flipped(docx, styles.centralEntry + 24, clearBit) << ""
            << "^part word/styles.xml is shorter than its declared size$";
        // Byte +27 is the top byte of the size at +24, so bit 6 adds 2^30, about 1 GiB, far beyond
        // what the compressed data can hold.
        QTest::newRow("central directory: size past what the data can hold")
            << flipped(docx, styles.centralEntry + 27, 6) << ""
            << "^part word/styles.xml declares \\d+ bytes, more than its \\d+ stored bytes can hold$";
        QTest::newRow("central directory: compressed size smaller")
            << flipped(docx, styles.centralEntry + 20, std::bit_width(quint32(styles.dataSize)) - 1) << ""
            << "^part word/styles.xml (fails its checksum|does not unpack|is shorter than its declared size)";
        // Bit 2 moves the recorded local header offset by 4 bytes in either direction.
        QTest::newRow("central directory: where the local header is")
            << flipped(docx, styles.centralEntry + 42, 2) << ""
            << "^part word/styles.xml is not where the package's table of contents places it$";
        // Unlike the styles rows, damage to the document entry's signature breaks the table of
        // contents itself, so the package is refused.
        QTest::newRow("central directory: signature") << flipped(docx, document.centralEntry, 0)
                                                      << "^damaged document: the package's table of contents" << "";
        QByteArray renamed = docx;
        // Offset 46 + 5 is the sixth character of the name, turning 'd' into 'W'.
        renamed[document.centralEntry + 46 + 5] = 'W'; // "word/Wocument.xml"
        QTest::newRow("central directory: a part's name")
            << renamed << "^damaged document: its main part word/document.xml is missing$" << "";
        QTest::newRow("end record: where the central directory is")
            << flipped(docx, endRecord(docx) + 16, 1) << "^damaged document: the package's table of contents" << "";
        QTest::newRow("cut before the end record")
            << docx.left(endRecord(docx)) << "^damaged document: the package's table of contents" << "";

        // A part that understates its size by a little is damaged; by far, too large.
        const QByteArray part = paddedDocument(20000);
        QTest::newRow("a part a little longer than it declares")
            << deflatedDocument(part, quint32(part.size() - 100)) << ""
            << "^part word/document.xml is longer than its declared size$";
        QTest::newRow("a part a little shorter than it declares")
            << deflatedDocument(part, quint32(part.size() + 100)) << ""
            << "^part word/document.xml is shorter than its declared size$";
        QTest::newRow("a part that inflates a thousand times past its declared size")
            << deflatedDocument(paddedDocument(4 << 20), 4096) << "^too large when unpacked$" << "";
        QTest::newRow("a part of 8 MB packed a thousand to one")
            << deflatedDocument(paddedDocument(8 << 20)) << "^too large when unpacked$" << "";
        QTest::newRow("a bomb that declares a size beyond the limit it can hold")
            << deflatedDocument(paddedDocument(4 << 20), 300u << 20) << "^too large when unpacked$" << "";
    }
    void damageIsNamed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, refusal);
        QFETCH(QString, found);
        // Guards against a helper that produced nothing, which would otherwise be read as an
        // empty-file refusal.
        QVERIFY(!content.isEmpty());
        try {
            const vellumengine::Identified identified = vellumengine::identifyDocument(write(content).toStdString());
            // Reaching here means the content was accepted, so the row must not expect a refusal;
            // the message shows the damage that was found.
            QVERIFY2(refusal.isEmpty(), qPrintable(QStringLiteral("accepted, found: ") +
                                                   QString::fromStdString(identified.damage)));
            QCOMPARE(identified.format, vellumengine::DocumentFormat::WordProcessingML);
            const QString damage = QString::fromStdString(identified.damage);
            // An empty pattern requires that no damage was reported at all, not merely anything
            // matching.
            if (found.isEmpty())
                QCOMPARE(damage, QString());
            else
                QVERIFY2(QRegularExpression(found).match(damage).hasMatch(), qPrintable(damage));
        } catch (const vellumengine::Error& e) {
            // A thrown Error must have been expected, must match the refusal pattern, and must be
            // of kind Load.
            QVERIFY2(!refusal.isEmpty(), e.what());
            QVERIFY2(QRegularExpression(refusal).match(QString::fromUtf8(e.what())).hasMatch(), e.what());
            QCOMPARE(e.kind(), vellumengine::Error::Kind::Load);
        }
    }

    void refused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, cause);
        const QString path = write(content);
        try {
            vellumengine::identifyDocument(path.toStdString());
            QFAIL("the content was accepted");
        } catch (const vellumengine::Error& e) {
            // Unlike damageIsNamed, the cause is matched as a plain substring of the message, not
            // as a pattern.
            QVERIFY2(QString::fromUtf8(e.what()).contains(cause), e.what());
            QCOMPARE(e.kind(), vellumengine::Error::Kind::Load);
        }
    }
};

QTEST_GUILESS_MAIN(TestDocumentFormat)
#include "test_document_format.moc"
