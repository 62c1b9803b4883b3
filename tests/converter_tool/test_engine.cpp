// The rendering engine through its library interface, in one process: documents the
// tests build, laid out by LibreOffice and rendered page by page.

#include "engine/VellumEngine.h"

#include "tests/support/DocxBuilder.h"
#include "tests/support/FileContent.h"
#include "tests/support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a minimal OpenDocument text package with one paragraph per page. Every paragraph after
// the first takes the "Break" automatic style, whose fo:break-before="page" starts a new page, so
// odt(3) gives Standard, Break, Break and three pages. The mimetype entry is added first, where
// the OpenDocument package format expects it.
QByteArray odt(int pages)
{
    QByteArray body;
    // Pages count from 1 here only for the text "Page N"; a count of 0 leaves the body empty.
    for (int page = 1; page <= pages; ++page)
        body += QStringLiteral("<text:p text:style-name=\"%1\">Page %2</text:p>")
                    .arg(page > 1 ? QStringLiteral("Break") : QStringLiteral("Standard"))
                    .arg(page)
                    .toUtf8();
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
        "<office:automatic-styles><style:style style:name=\"Break\" style:family=\"paragraph\">"
        "<style:paragraph-properties fo:break-before=\"page\"/></style:style></office:automatic-styles>"
        "<office:body><office:text>" + body + "</office:text></office:body></office:document-content>";
    // The manifest lists only the root media type and content.xml, because the package holds no
    // styles.xml or meta.xml.
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.3\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    return ZipWriter()
        .add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text")
        .add(QStringLiteral("content.xml"), content)
        .add(QStringLiteral("META-INF/manifest.xml"), manifest)
        .finish();
}

// Lists every name in the system temporary folder that matches the glob, hidden ones included, so
// leftovers starting with a dot are caught too.
QStringList enginesTemporaries(const QString& pattern)
{
    return QDir(QDir::tempPath()).entryList({pattern}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // All tests share dir_, so each test and each data row uses its own file name to keep from
    // overwriting another's input.
    QString write(const QString& name, const QByteArray& bytes) { return writtenFile(dir_.filePath(name), bytes); }

private slots:
    // QtTest calls cleanup after every test function and after every data row, so each rendered
    // document is checked as soon as it is destroyed.
    void cleanup()
    {
        // A document takes its private files with it.
        QCOMPARE(enginesTemporaries(QStringLiteral("vellumcast-document*")), QStringList());
    }

    // The A4 sizes match 595.3 x 841.9 points at 96 pixels per inch, each part of a pixel rounded
    // up: 793.7 gives 794 and 1122.5 gives 1123; landscape swaps them.
    void laysOutAndRendersEveryPage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QSize>("pageSize");
        const QSize a4(794, 1123);
        QTest::newRow("docx, one page") << "one.docx" << DocxBuilder().build() << 1 << a4;
        QTest::newRow("docx, three pages") << "three.docx" << DocxBuilder().pages(3).build() << 3 << a4;
        QTest::newRow("docx, landscape") << "wide.docx" << DocxBuilder().pages(2).landscape().build() << 2
                                         << QSize(1123, 794);
        QTest::newRow("docx with a comment, three pages")
            << "reviewed.docx" << DocxBuilder().pages(3).comment(QStringLiteral("Check this")).build() << 3 << a4;
        // An invalid QSize skips the size check, because these documents do not set their own page
        // size.
        QTest::newRow("odt, two pages") << "two.odt" << odt(2) << 2 << QSize();
        // RTF bytes under a .docx name: the row expects two pages, so the format must be taken
        // from the content rather than from the extension.
        QTest::newRow("rtf named .docx, two pages")
            << "rich.docx" << QByteArray("{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Liberation Serif;}}"
                                         "\\f0\\fs24 First page\\page Second page\\par}")
            << 2 << QSize();
    }
    void laysOutAndRendersEveryPage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, pages);
        QFETCH(QSize, pageSize);
        const vellumengine::Document document(write(name, content).toStdString());
        QCOMPARE(document.pageCount(), pages);
        // Page indexes run from 0 to pageCount() - 1, the same range that
        // pageOutsideTheDocumentIsRefused checks from both sides.
        for (int page = 0; page < pages; ++page) {
            // Each document's own names: a page of another document is never replaced.
            const QString gif = dir_.filePath(QStringLiteral("%1-page%2.gif").arg(name).arg(page));
            document.saveToGif(page, gif.toStdString());
            // A QImage is null when the file is missing or cannot be decoded, so this checks both
            // that the file was written and that it is readable.
            const QImage image(gif);
            QVERIFY(!image.isNull());
            if (pageSize.isValid())
                QCOMPARE(image.size(), pageSize);
        }
    }

    void resolutionScalesThePage()
    {
        const vellumengine::Document document(write(QStringLiteral("scaled.docx"), DocxBuilder().build()).toStdString());
        const QString gif = dir_.filePath(QStringLiteral("scaled.gif"));
        vellumengine::ImageOptions options;
        // Only the resolution is changed; every other option keeps its default.
        options.resolution = 48;
        document.saveToGif(0, gif.toStdString(), options);
        // A4 (595.3 x 841.9 points) is 396.9 x 561.3 pixels: every part of a pixel counts, as
        // poppler's pdftoppm sizes it.
        QCOMPARE(QImage(gif).size(), QSize(397, 562));
    }

    void pageOutsideTheDocumentIsRefused_data()
    {
        QTest::addColumn<int>("index");
        // For a two-page document the valid indexes are 0 and 1, so -1 and 2 sit just outside them
        // on each side.
        QTest::newRow("before the first") << -1;
        QTest::newRow("after the last") << 2;
    }
    void pageOutsideTheDocumentIsRefused()
    {
        QFETCH(int, index);
        const vellumengine::Document document(write(QStringLiteral("two.docx"), DocxBuilder().pages(2).build()).toStdString());
        const QString gif = dir_.filePath(QStringLiteral("none.gif"));
        try {
            document.saveToGif(index, gif.toStdString());
            QFAIL("a page outside the document was rendered");
        } catch (const vellumengine::Error& e) {
            QCOMPARE(e.kind(), vellumengine::Error::Kind::Write);
        }
        // A refused page must leave no file at its name, not even an empty one.
        QVERIFY(!QFile::exists(gif));
    }

    // Shutdown ends the engine for the whole process, so this slot must stay the last one
    // declared, because QtTest runs slots in declaration order.
    void nothingLoadsAfterShutdown()
    {
        const QString path = write(QStringLiteral("late.docx"), DocxBuilder().build());
        vellumengine::shutdown();
        vellumengine::shutdown(); // a second call does no harm
        try {
            vellumengine::Document late(path.toStdString());
            QFAIL("a document loaded after shutdown");
        } catch (const vellumengine::Error& e) {
            QCOMPARE(e.kind(), vellumengine::Error::Kind::Engine);
        }
        // Relies on XDG_CACHE_HOME being set in the test's environment; shutdown is expected to
        // leave this marker file under it.
        QVERIFY(QFile::exists(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/vellumcast/libreoffice.clean")));
        // The wider glob vellumcast* covers every temporary the engine makes, not only document
        // files.
        QCOMPARE(enginesTemporaries(QStringLiteral("vellumcast*")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
