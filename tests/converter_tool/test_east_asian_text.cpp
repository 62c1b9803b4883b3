// Which documents need LibreOffice's East Asian fonts: text that would be drawn in them,
// not names that never reach the page.

#include "engine/package/DocumentFormat.h"
#include "engine/package/EastAsianText.h"

#include "tests/support/DocxBuilder.h"
#include "tests/support/ZipWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vellumengine::PartKind;

// Registers PartKind with Qt's meta-type system, so it can be a column type in addColumn and be
// read back by QFETCH.
Q_DECLARE_METATYPE(vellumengine::PartKind)

namespace {

// The namespaces of the markup in the cases below, as a real part declares them on its root.
const char* const kPartNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\"";

// A piece of markup as the content of a part's root element.
std::string inPart(const QString& markup)
{
    // Substitutes both arguments in one pass, so a "%1" inside the markup (as in the list level
    // text case) stays as it is. For example, "<w:t>x</w:t>" becomes "<part xmlns:w=...
    // xmlns:v=...><w:t>x</w:t></part>", which gives every prefix a namespace.
    return QStringLiteral("<part %1>%2</part>").arg(QLatin1String(kPartNamespaces), markup).toStdString();
}

} // namespace

// Checks mayNeedEastAsianFonts at three levels. It checks single parts as markup strings with a
// part kind, then how package paths map to a kind, and then whole packages on disk, where only
// referenced parts within a byte budget are read.
class TestEastAsianText : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a piece of markup, the kind of part it sits in, and whether East Asian fonts
    // are expected. Content parts count text, fonts that would draw Latin text, numbering formats
    // and field pictures. Theme parts count only a Latin typeface.
    void part_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<PartKind>("kind");
        QTest::addColumn<bool>("needed");
        const PartKind content = PartKind::Content;
        const PartKind theme = PartKind::Theme;

        QTest::newRow("latin text") << R"(<w:p><w:r><w:t>Annual report, café</w:t></w:r></w:p>)" << content << false;
        QTest::newRow("han text") << R"(<w:p><w:r><w:t>年度报告</w:t></w:r></w:p>)" << content << true;
        QTest::newRow("kana text") << R"(<w:t>カタカナ</w:t>)" << content << true;
        QTest::newRow("hangul text") << R"(<w:t>한국어</w:t>)" << content << true;
        QTest::newRow("full-width digits") << R"(<w:t>１２３</w:t>)" << content << true;
        QTest::newRow("ideographic full stop") << R"(<w:t>Done。</w:t>)" << content << true;
        QTest::newRow("hebrew and arabic") << R"(<w:t>שלום مرحبا</w:t>)" << content << false;
        QTest::newRow("han by hex reference") << R"(<w:t>&#x4E2D;</w:t>)" << content << true;
        QTest::newRow("han by decimal reference") << R"(<w:t>&#20013;</w:t>)" << content << true;
        // The reference decodes to a line feed inside a drawing path, which is not East Asian, so
        // the reference alone must not count.
        QTest::newRow("line feed reference") << R"(<v:shape path="m0,0&#xA;l10,10"/>)" << content << false;
        // A reference that cannot be decoded is treated as a doubt, and a doubt keeps the fonts.
        QTest::newRow("broken reference") << R"(<w:t>&#xZZ;</w:t>)" << content << true;
        // The East Asian font name is applied to ASCII and high-ANSI text, so it would draw Latin
        // text on the page and counts.
        QTest::newRow("east asian font of latin text") << R"(<w:rFonts w:ascii="ＭＳ 明朝" w:hAnsi="ＭＳ 明朝"/>)" << content << true;
        // An eastAsia font only applies to East Asian text, and there is none here, so the name
        // never reaches the page.
        QTest::newRow("east asian font for east asian text only") << R"(<w:rFonts w:eastAsia="宋体" w:hint="eastAsia"/>)" << content << false;
        QTest::newRow("drawing's east asian font for east asian text only") << R"(<a:rPr><a:latin typeface="Arial"/><a:ea typeface="ＭＳ 明朝"/></a:rPr>)" << content << false;
        QTest::newRow("drawing's latin font with an east asian name") << R"(<a:rPr><a:latin typeface="ＭＳ 明朝"/></a:rPr>)" << content << true;
        // Style names and picture descriptions never reach the page, so their East Asian
        // characters do not count.
        QTest::newRow("style name") << R"(<w:style w:styleId="a1"><w:name w:val="見出し 1"/></w:style>)" << content << false;
        QTest::newRow("picture description") << R"(<wp:docPr id="2" name="图片 2" descr="写真"/>)" << content << false;
        // List level text, numbering formats and date pictures make East Asian characters only
        // when the page is drawn, so they count even though no such text is stored.
        QTest::newRow("list level text") << R"(<w:lvlText w:val="第%1章"/>)" << content << true;
        QTest::newRow("chinese counting") << R"(<w:numFmt w:val="chineseCounting"/>)" << content << true;
        QTest::newRow("enclosed circle numbering") << R"(<w:numFmt w:val="decimalEnclosedCircleChinese"/>)" << content << true;
        QTest::newRow("roman numbering") << R"(<w:numFmt w:val="upperRoman"/>)" << content << false;
        QTest::newRow("date field picture") << R"(<w:fldSimple w:instr="DATE \@ &quot;yyyy年M月&quot;"/>)" << content << true;
        // In a theme, a script-specific font and a:t text do not count, but a Latin typeface with
        // an East Asian name does.
        QTest::newRow("theme east asian script font") << R"(<a:font script="Jpan" typeface="ＭＳ ゴシック"/>)" << theme << false;
        QTest::newRow("theme latin font") << R"(<a:latin typeface="ＭＳ 明朝"/>)" << theme << true;
        QTest::newRow("theme text is no text") << R"(<a:t>中文</a:t>)" << theme << false;
    }

    void part()
    {
        QFETCH(QString, xml);
        QFETCH(PartKind, kind);
        QFETCH(bool, needed);
        QCOMPARE(vellumengine::mayNeedEastAsianFonts(inPart(xml), kind), needed);
    }

    // Bytes that do not decode as UTF-8 cannot be ruled out, so they count as needing the fonts.
    void bytesThatAreNotUtf8AreADoubt()
    {
        QVERIFY(vellumengine::mayNeedEastAsianFonts(std::string("<w:t>\xff\xfe</w:t>"), PartKind::Content));
        // 0xC3 starts a two-byte sequence, and the element ends before its second byte.
        QVERIFY(vellumengine::mayNeedEastAsianFonts(std::string("<w:t>\xc3</w:t>"), PartKind::Content)); // cut short
    }

    // Charts, footers and numbering are read as content, and themes are read as theme. The font
    // table, glossary, document properties and media are ignored.
    void partKinds()
    {
        QCOMPARE(vellumengine::partKind("word/document.xml"), PartKind::Content);
        QCOMPARE(vellumengine::partKind("word/footer2.xml"), PartKind::Content);
        QCOMPARE(vellumengine::partKind("word/numbering.xml"), PartKind::Content);
        QCOMPARE(vellumengine::partKind("word/charts/chart1.xml"), PartKind::Content);
        QCOMPARE(vellumengine::partKind("word/theme/theme1.xml"), PartKind::Theme);
        QCOMPARE(vellumengine::partKind("word/fontTable.xml"), PartKind::Ignored);
        QCOMPARE(vellumengine::partKind("word/glossary/document.xml"), PartKind::Ignored);
        QCOMPARE(vellumengine::partKind("docProps/core.xml"), PartKind::Ignored);
        QCOMPARE(vellumengine::partKind("word/media/image1.png"), PartKind::Ignored);
    }

    // Only the main document and the parts it refers to are read, and only within the
    // budget; beyond it every font stays.
    void referencedPartsWithinBudget_data()
    {
        QTest::addColumn<QByteArray>("extraPart");
        QTest::addColumn<bool>("referenced");
        QTest::addColumn<quint64>("budget");
        QTest::addColumn<bool>("needed");
        const QByteArray header = "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
        const QByteArray han = header + "<w:p><w:r><w:t>中文页眉</w:t></w:r></w:p></w:hdr>";
        // "Header text. " is 13 bytes, so 1000 copies make 13000 bytes. That is above the 8 << 10
        // = 8192 byte budget and well below 64 << 20 = 67108864.
        const QByteArray latin = header + "<w:p><w:r><w:t>" + QByteArray("Header text. ").repeated(1000) +
                                 "</w:t></w:r></w:p></w:hdr>";
        // Across these rows, a part that is not referenced is never read, so it neither adds text
        // nor exceeds the budget. A referenced part beyond the budget keeps the fonts.
        QTest::newRow("unreferenced part with han text") << han << false << quint64(64 << 20) << false;
        QTest::newRow("referenced part with han text") << han << true << quint64(64 << 20) << true;
        QTest::newRow("referenced latin part within the budget") << latin << true << quint64(64 << 20) << false;
        QTest::newRow("referenced latin part beyond the budget") << latin << true << quint64(8 << 10) << true;
        QTest::newRow("unreferenced part beyond the budget") << latin << false << quint64(8 << 10) << false;
    }
    void referencedPartsWithinBudget()
    {
        QFETCH(QByteArray, extraPart);
        QFETCH(bool, referenced);
        QFETCH(quint64, budget);
        QFETCH(bool, needed);
        // The builder's default content types, package relationships and main document are used as
        // they are. Only the document's relationships change between rows.
        const DocxBuilder docx;
        QByteArray relationships = docx.documentRelationships();
        // The target is relative to the document's own folder, so it names word/header1.xml.
        // Without the relationship, that part is unreferenced.
        if (referenced)
            relationships.replace("</Relationships>",
                                  "<Relationship Id=\"rIdHeader\" Type=\"http://schemas.openxmlformats.org/"
                                  "officeDocument/2006/relationships/header\" Target=\"header1.xml\"/></Relationships>");
        // The package is built in memory from the builder's standard parts plus the header, and
        // then written to a temporary file.
        const QByteArray package = ZipWriter()
                                       .add(QStringLiteral("[Content_Types].xml"), docx.contentTypes())
                                       .add(QStringLiteral("_rels/.rels"), docx.packageRelationships())
                                       .add(QStringLiteral("word/document.xml"), docx.document())
                                       .add(QStringLiteral("word/_rels/document.xml.rels"), relationships)
                                       .add(QStringLiteral("word/header1.xml"), extraPart)
                                       .finish();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("header.docx")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(package) == package.size());
        file.close();
        // This overload takes a path, the package format and the budget, so the package is opened
        // from disk.
        QCOMPARE(vellumengine::mayNeedEastAsianFonts(file.fileName().toStdString(),
                                                     vellumengine::DocumentFormat::WordProcessingML, budget),
                 needed);
    }

    // These cases check whole documents with the default budget: a Latin-only document, a Chinese
    // one, a format that is not inspected, and a file that does not exist.
    void wholeDocuments()
    {
        QTemporaryDir dir;
        const QString latin = dir.filePath("latin.docx");
        const QString chinese = dir.filePath("chinese.docx");
        QVERIFY(DocxBuilder().pages(2).writeTo(latin));
        QVERIFY(DocxBuilder().text(QStringLiteral("中文文本")).writeTo(chinese));
        using vellumengine::DocumentFormat;
        QVERIFY(!vellumengine::mayNeedEastAsianFonts(latin.toStdString(), DocumentFormat::WordProcessingML));
        QVERIFY(vellumengine::mayNeedEastAsianFonts(chinese.toStdString(), DocumentFormat::WordProcessingML));
        // Formats that are not looked into keep every font.
        QVERIFY(vellumengine::mayNeedEastAsianFonts(latin.toStdString(), DocumentFormat::RichText));
        // A file that cannot be opened keeps every font, as a format that is not looked into does.
        QVERIFY(vellumengine::mayNeedEastAsianFonts(dir.filePath("missing.docx").toStdString(),
                                                    DocumentFormat::WordProcessingML));
    }
};

// Creates a QCoreApplication, without a GUI, and runs every private slot in turn.
QTEST_GUILESS_MAIN(TestEastAsianText)
#include "test_east_asian_text.moc"
