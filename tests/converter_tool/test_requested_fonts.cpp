// The families a document sets its printed text in, read from its package: runs, styles,
// defaults and the theme in Word's order of precedence, the kind of text each font is for,
// what the font table embeds; and crafted packages answered quickly, with a result or a
// clean error.

#include "engine/fonts/RequestedFonts.h"

#include "FontFixtures.h"
#include "tests/support/FileContent.h"
#include "tests/support/ZipWriter.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kMissing = "Vellumcast Missing Sans";

QByteArray fonts(const QByteArray& ascii, const QByteArray& more = {})
{
    // Any extra attributes go in verbatim, so `more` must begin with a space. For example,
    // fonts("Latin Font", " w:cs=\"X\"") gives <w:rFonts w:ascii="Latin Font" w:cs="X"/>.
    return "<w:rFonts w:ascii=\"" + ascii + "\"" + more + "/>";
}

// Each family found, as "family (missing|installed|embedded)".
QStringList described(const std::vector<vellumengine::RequestedFont>& found)
{
    // Lines keep the order requestedFonts returned, so each QCOMPARE checks order as well as
    // content.
    QStringList lines;
    // Embedded is tested before installed, so a font that is both is described as embedded.
    for (const vellumengine::RequestedFont& f : found)
        lines << QStringLiteral("%1 (%2)").arg(QString::fromStdString(f.family),
                                               f.embedded ? QStringLiteral("embedded")
                                               : f.installed ? QStringLiteral("installed")
                                                             : QStringLiteral("missing"));
    return lines;
}

} // namespace

// Each row writes its package to the same fonts.docx in dir_ and reads it straight back, so rows
// never see each other's files.
class TestRequestedFonts : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Each call overwrites the previous package and returns the written path.
    QString write(const QByteArray& bytes) { return writtenFile(dir_.filePath(QStringLiteral("fonts.docx")), bytes); }

private slots:
    // Each row pairs a package with its expected families, listed in the order they are first
    // used.
    void familiesOfThePrintedText_data()
    {
        QTest::addColumn<FontPackage>("package");
        QTest::addColumn<QStringList>("expected");

        FontPackage direct;
        // The third run's family differs from the first only in case. The expected list keeps the
        // first spelling and adds nothing for the repeat.
        direct.body = runParagraph("Text", fonts(kMissing)) + runParagraph("More", fonts("liberation serif")) +
                      runParagraph("Again", fonts("VELLUMCAST MISSING SANS"));
        QTest::newRow("a run's own fonts, each family once whatever its case")
            << direct << QStringList{"Vellumcast Missing Sans (missing)", "liberation serif (installed)"};

        FontPackage blank;
        // Three runs give no family: text that is only spaces and a tab, a run holding only a tab,
        // and a run that sets only hAnsi.
        blank.body = runParagraph(" \t ", fonts(kMissing)) + "<w:p><w:r><w:rPr>" + fonts("Unused Run Font") +
                     "</w:rPr><w:tab/></w:r></w:p>" + runParagraph("Text", "<w:rFonts w:hAnsi=\"Other Latin Font\"/>");
        QTest::newRow("white space, a run without text, the font for other Latin characters: nothing")
            << blank << QStringList{};

        FontPackage listedOnly;
        listedOnly.body = runParagraph("Text", fonts("Liberation Sans"));
        // Both the font-table-only family and the unused paragraph style are left out of the
        // result.
        listedOnly.fontTable = "<w:font w:name=\"Listed Only Font\"/><w:font w:name=\"Liberation Sans\"/>";
        listedOnly.styles = "<w:style w:type=\"paragraph\" w:styleId=\"Unused\"><w:rPr>" + fonts("Unused Style Font") +
                            "</w:rPr></w:style>";
        QTest::newRow("a family only in the font table or an unused style does not count")
            << listedOnly << QStringList{"Liberation Sans (installed)"};

        FontPackage chain;
        // Normal has no rPr, so an unstyled paragraph falls back to the docDefaults font. Loop is
        // based on itself, and resolving it must still end.
        chain.styles = "<w:docDefaults><w:rPrDefault><w:rPr>" + fonts("Default Font") +
                       "</w:rPr></w:rPrDefault></w:docDefaults>"
                       "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"/>"
                       "<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:rPr>" + fonts("Base Font") + "</w:rPr></w:style>"
                       "<w:style w:type=\"paragraph\" w:styleId=\"Heading\"><w:basedOn w:val=\"Base\"/></w:style>"
                       "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr>" + fonts("Character Font") +
                       "</w:rPr></w:style>"
                       "<w:style w:type=\"paragraph\" w:styleId=\"Loop\"><w:basedOn w:val=\"Loop\"/></w:style>";
        // Expected order, traced: Heading finds Base Font through basedOn. Body gets Default Font.
        // Strong's character style gives Character Font. Own's direct font gives Own Font. Looped
        // resolves to Default Font, which is already listed.
        chain.body = runParagraph("Heading", {}, "Heading") + runParagraph("Body") +
                     runParagraph("Strong", "<w:rStyle w:val=\"Strong\"/>", "Heading") +
                     runParagraph("Own", fonts("Own Font"), "Heading") + runParagraph("Looped", {}, "Loop");
        QTest::newRow("run, character style, paragraph style and what it is based on, defaults")
            << chain
            << QStringList{"Base Font (missing)", "Default Font (missing)", "Character Font (missing)", "Own Font (missing)"};

        FontPackage theme;
        // In the defaults, asciiTheme wins over the ascii name, so body text gets the theme's
        // minor typeface. The heading typeface is never used and is not listed.
        theme.theme = themeElements("Theme Body Font", "Theme Heading Font");
        theme.styles = "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" "
                       "w:ascii=\"Named Beside The Theme\" w:eastAsiaTheme=\"minorEastAsia\"/></w:rPr></w:rPrDefault>"
                       "</w:docDefaults>";
        // The Chinese run takes its direct eastAsia font. Per the row name, the majorBidi typeface
        // is empty, so the ascii name beside it is reported.
        theme.body = runParagraph("Body text") + runParagraph("中文", "<w:rFonts w:eastAsia=\"East Asian Font\"/>") +
                     runParagraph("Empty typeface", "<w:rFonts w:asciiTheme=\"majorBidi\" w:ascii=\"Fallback Font\"/>");
        QTest::newRow("the theme's typefaces, an empty one giving way to the name")
            << theme << QStringList{"Theme Body Font (missing)", "East Asian Font (missing)", "Fallback Font (missing)"};

        FontPackage scripts;
        // The Latin run reports only its ascii font, and the Hebrew run only its cs font. The
        // other attributes on each run are ignored.
        scripts.body = runParagraph("Latin only", fonts("Latin Font", " w:eastAsia=\"Unused East Asian\" w:cs=\"Unused Complex\"")) +
                       runParagraph("שלום", fonts("Unused Latin", " w:cs=\"Complex Font\""));
        QTest::newRow("a font counts for the kind of text it is for")
            << scripts << QStringList{"Latin Font (missing)", "Complex Font (missing)"};

        FontPackage parts;
        parts.header = runParagraph("Header", fonts("Header Font"));
        // Expected order: the body's fonts come before the header's. The rPrChange holds the old
        // formatting, so Old Font is not counted. The w:sym font counts as a used family.
        parts.body = runParagraph("Body", fonts("Body Font")) +
                     "<w:p><w:r><w:rPr>" + fonts("Body Font") + "<w:rPrChange w:id=\"1\" w:author=\"A\"><w:rPr>" +
                     fonts("Old Font") + "</w:rPr></w:rPrChange></w:rPr><w:t>Changed</w:t></w:r></w:p>" +
                     "<w:p><w:r><w:sym w:font=\"Symbol Font\" w:char=\"F0E0\"/></w:r></w:p>";
        QTest::newRow("the main part before its header; a change's old fonts do not count; a symbol's font")
            << parts << QStringList{"Body Font (missing)", "Symbol Font (missing)", "Header Font (missing)"};

        FontPackage embedded;
        embedded.body = runParagraph("Embedded", fonts("Probe Embedded")) + runParagraph("Lost", fonts("Probe Lost"));
        embedded.fontTable = "<w:font w:name=\"Probe Embedded\"><w:embedBold r:id=\"rIdF1\" w:fontKey=\"{00000000-0000-0000-0000-000000000000}\"/></w:font>"
                             "<w:font w:name=\"Probe Lost\"><w:embedRegular r:id=\"rIdF2\"/></w:font>";
        embedded.fontRelationships =
            "<Relationship Id=\"rIdF1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/font\" "
            "Target=\"fonts/font1.odttf\"/>"
            "<Relationship Id=\"rIdF2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/font\" "
            "Target=\"fonts/absent.odttf\"/>";
        embedded.parts = {{QStringLiteral("word/fonts/font1.odttf"), QByteArray(64, 'x')}};
        QTest::newRow("embedded when the font table's font part is in the package")
            << embedded << QStringList{"Probe Embedded (embedded)", "Probe Lost (missing)"};

        FontPackage outside;
        outside.theme = themeElements("Theme Body Font", "Theme Heading Font");
        // This target climbs out of the package, so the theme is ignored and the ascii name beside
        // asciiTheme is reported.
        outside.themeTarget = QStringLiteral("../../../../etc/theme1.xml");
        outside.styles = "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:ascii=\"Named Font\"/>"
                         "</w:rPr></w:rPrDefault></w:docDefaults>";
        outside.body = runParagraph("Text");
        QTest::newRow("a theme outside the package is no theme") << outside << QStringList{"Named Font (missing)"};

        // A copy of the previous row with the theme emptied must give the same answer.
        FontPackage noTheme = outside;
        noTheme.theme.clear();
        QTest::newRow("no theme") << noTheme << QStringList{"Named Font (missing)"};
    }
    void familiesOfThePrintedText()
    {
        QFETCH(FontPackage, package);
        QFETCH(QStringList, expected);
        // Builds the package, writes it, asks for the fonts of that path, and compares the
        // described list.
        QCOMPARE(described(vellumengine::requestedFonts(write(package.build()).toStdString())), expected);
    }

    // What the East Asian and complex text holds goes with the family (to find the font that
    // has its characters); Latin text gives none, and the document's languages go along.
    void charactersAndLanguageOfTheText()
    {
        // Languages come from the docDefaults w:lang: the default language for Latin text,
        // eastAsia for East Asian text and bidi for complex text.
        FontPackage package;
        package.styles = "<w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val=\"de-DE\" w:eastAsia=\"zh-CN\" w:bidi=\"he-IL\"/>"
                         "</w:rPr></w:rPrDefault></w:docDefaults>";
        package.body = runParagraph("中中文 Text", fonts("Latin Font", " w:eastAsia=\"East Asian Font\""));
        const auto found = vellumengine::requestedFonts(write(package.build()).toStdString());
        QCOMPARE(found.size(), size_t(2));
        QCOMPARE(found[0].family, std::string("Latin Font"));
        QVERIFY(found[0].characters.empty());
        QCOMPARE(found[0].language, std::string("de-DE"));
        QCOMPARE(found[1].family, std::string("East Asian Font"));
        QVERIFY(found[1].script == vellumengine::TextScript::EastAsian);
        QCOMPARE(found[1].language, std::string("zh-CN"));
        // From "中中文 Text", the East Asian family gets each of its characters once, in order of
        // first appearance. The space and the Latin letters do not go with it.
        QVERIFY(found[1].characters == std::u32string(U"中文"));
    }

    void craftedPackagesFailCleanly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The budget is passed as requestedFonts' second argument. It bounds the bytes read from
        // the package's parts.
        QTest::addColumn<quint64>("budget");
        FontPackage large;
        // 200000 bytes of text against a budget of 100000.
        large.body = runParagraph(QByteArray(200000, 'x'), fonts(kMissing));
        QTest::newRow("parts beyond the budget") << large.build() << quint64(100000);
        // The entry declares 100 bytes but inflates to 1 << 22 = 4194304 bytes, four times the
        // budget of 1 << 20.
        const QByteArray lying = ZipWriter()
                                     .add(QStringLiteral("word/document.xml"), QByteArray(1 << 22, ' '),
                                          ZipWriter::Compression::Deflated)
                                     .declare(QStringLiteral("word/document.xml"), 100)
                                     .finish();
        QTest::newRow("a part that inflates past its declared size") << lying << quint64(1 << 20);
        FontPackage malformed;
        // An element that is never closed, so styles.xml is not well-formed.
        malformed.styles = "<w:docDefaults>";
        malformed.body = runParagraph("Text");
        QTest::newRow("styles that are not well-formed") << malformed.build() << quint64(1 << 20);
        // Plain text, so the file is not a zip archive at all.
        QTest::newRow("not a package") << QByteArray("Dear reader,\n") << quint64(1 << 20);
    }
    void craftedPackagesFailCleanly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint64, budget);
        // Each crafted input must end in FontCheckFailed, not in another exception, a crash or a
        // result.
        QVERIFY_THROWS_EXCEPTION(vellumengine::FontCheckFailed,
                                 vellumengine::requestedFonts(write(bytes).toStdString(), budget));
    }
};

// No application object is created, so the tests run without one.
QTEST_APPLESS_MAIN(TestRequestedFonts)
#include "test_requested_fonts.moc"
