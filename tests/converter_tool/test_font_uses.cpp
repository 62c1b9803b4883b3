// What a print set a document's missing families in: documents printed by LibreOffice's
// converter (one process, in the test's own folder) and each missing family reported with
// the family the print really holds in its place, and whether that one has its widths.

#include "engine/fonts/FontUses.h"

#include "FontFixtures.h"
#include "OfficeRouteFixtures.h"
#include "tests/support/FileContent.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// All tests share dir_: initTestCase prints every fixture once, and the tests then read the docx
// and pdf pairs by name.
class TestFontUses : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // soffice --convert-to pdf names each output after its input's base name inside --outdir, so
    // pdf(name) and docx(name) always name the same document.
    QString pdf(const QString& name) const { return dir_.filePath(QStringLiteral("prints/%1.pdf").arg(name)); }
    QString docx(const QString& name) const { return dir_.filePath(name + QStringLiteral(".docx")); }

private slots:
    // Runs once before every test, writing each fixture as name.docx and converting all of them
    // with a single soffice call.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QStringList copies;
        for (const FontDocument& document : fontDocuments())
            copies << writtenFile(docx(document.name), document.bytes);
        QProcess office;
        office.setProcessChannelMode(QProcess::MergedChannels);
        // The -env:UserInstallation file URL points LibreOffice at a profile inside the temporary
        // folder, so the user's own profile is never read or changed.
        office.start(QStringLiteral("soffice"),
                     QStringList{QStringLiteral("-env:UserInstallation=") +
                                     QUrl::fromLocalFile(dir_.filePath(QStringLiteral("profile"))).toString(),
                                 QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                 QStringLiteral("--outdir"), dir_.filePath(QStringLiteral("prints"))} +
                         copies);
        // Allows 240000 ms, four minutes. waitForFinished returns false on a timeout, which fails
        // the test.
        QVERIFY(office.waitForFinished(240000));
        QCOMPARE(office.exitCode(), 0);
        // An exit code of 0 alone is not trusted. Each print must exist, and when one is missing
        // the merged stdout and stderr are shown.
        for (const FontDocument& document : fontDocuments())
            QVERIFY2(QFile::exists(pdf(document.name)), qPrintable(office.readAll()));
    }

    // Each row names a fixture and the single missing family expected from it, with the family
    // printed in its place.
    void missingFamiliesAndWhatPrintedThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("used");
        QTest::addColumn<bool>("metricCompatible");
        QTest::newRow("a family no system has: fontconfig's default")
            << QStringLiteral("missing") << QStringLiteral("Vellumcast Missing Sans") << QStringLiteral("Noto Sans") << false;
        QTest::newRow("Calibri: Carlito, of the same widths")
            << QStringLiteral("calibri") << QStringLiteral("Calibri") << QStringLiteral("Carlito") << true;
        QTest::newRow("the theme's body font, Cambria: Caladea; its unused heading font is not reported")
            << QStringLiteral("theme") << QStringLiteral("Cambria") << QStringLiteral("Caladea") << true;
    }
    void missingFamiliesAndWhatPrintedThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, requested);
        QFETCH(QString, used);
        QFETCH(bool, metricCompatible);
        const auto uses = vellumengine::fontUses(docx(name).toStdString(), pdf(name).toStdString());
        // Exactly one use is expected, so any extra family reported, such as the theme's unused
        // heading font, fails the row.
        QCOMPARE(uses.size(), size_t(1));
        QCOMPARE(QString::fromStdString(uses[0].requested), requested);
        QCOMPARE(QString::fromStdString(uses[0].used), used);
        QCOMPARE(uses[0].metricCompatible, metricCompatible);
        // The reported family must also be among the families printedFamilies finds in that same
        // print.
        const auto printed = vellumengine::printedFamilies(pdf(name).toStdString());
        QVERIFY(std::find(printed.begin(), printed.end(), uses[0].used) != printed.end());
    }

    // The document carries its font, and LibreOffice prints with it: nothing is missing.
    void anEmbeddedFontIsNotMissing()
    {
        // This overload of fontUses takes the requested fonts instead of a docx path. An embedded,
        // uninstalled family is expected to yield no uses.
        const auto requested = vellumengine::requestedFonts(docx(QStringLiteral("embedded")).toStdString());
        QCOMPARE(requested.size(), size_t(1));
        QCOMPARE(requested[0].family, std::string("Vellum Embedded Probe"));
        QVERIFY(requested[0].embedded);
        QVERIFY(!requested[0].installed);
        QVERIFY(vellumengine::fontUses(requested, pdf(QStringLiteral("embedded")).toStdString()).empty());
    }

    // A stand-in that is not in the print is not reported as used: the print of another
    // document holds neither Noto Sans nor Carlito.
    void aStandInThePrintLacksIsUnknown()
    {
        // The pair is deliberately mismatched: the "missing" document is checked against the
        // "theme" print.
        const auto uses = vellumengine::fontUses(docx(QStringLiteral("missing")).toStdString(),
                                                 pdf(QStringLiteral("theme")).toStdString());
        QCOMPARE(uses.size(), size_t(1));
        QCOMPARE(uses[0].used, std::string());
        QVERIFY(!uses[0].metricCompatible);
    }

    void anUnreadablePrintFailsCleanly()
    {
        // The file holds plain text with a .pdf name. fontUses must throw FontCheckFailed rather
        // than return a result.
        const QString notPdf = writtenFile(dir_.filePath(QStringLiteral("not.pdf")), "Dear reader,\n");
        QVERIFY_THROWS_EXCEPTION(vellumengine::FontCheckFailed,
                                 vellumengine::fontUses(docx(QStringLiteral("missing")).toStdString(), notPdf.toStdString()));
    }
};

QTEST_GUILESS_MAIN(TestFontUses)
#include "test_font_uses.moc"
