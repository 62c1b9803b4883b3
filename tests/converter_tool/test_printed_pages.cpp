// The print output's pages as the engine rasterises them: what LibreOffice writes for a
// comment is left out, every other annotation a print shows is drawn.

#include "engine/office/OfficeConverter.h"
#include "engine/pages/PrintedPages.h"
#include "engine/VellumEngine.h"

#include "tests/support/DocxBuilder.h"
#include "tests/support/FileContent.h"

#include <Annot.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A PDF of one page of 200 x 100 points, blank but for one annotation over the middle
// (50..150 x 25..75) whose appearance fills its rectangle with black. A form field's widget
// is also listed as the document's field.
QByteArray pdfWithAnnotation(const QByteArray& subtype)
{
    // A widget also gets form-field entries and a place in the catalogue's field list, so it is
    // drawn as a field and not as a bare annotation.
    const bool widget = subtype == "Widget";
    // Fills the appearance's 100 x 50 box with black; the box is the same size as the annotation's
    // rectangle, so the black covers that rectangle exactly.
    const QByteArray appearance = "0 g 0 0 100 50 re f\n";
    // Objects are numbered from 1 in list order, so "5 0 R" is the annotation at index 4 and "6 0
    // R" its appearance.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R" + QByteArray(widget ? " /AcroForm << /Fields [5 0 R] >>" : "") + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [5 0 R] >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Annot /Subtype /" + subtype + " /Rect [50 25 150 75] /F 4 /P 3 0 R /AP << /N 6 0 R >>" +
            QByteArray(widget ? " /FT /Tx /T (field) /V (x)" : "") + " >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Length " + QByteArray::number(appearance.size()) +
            " >>\nstream\n" + appearance + "endstream",
    };
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is taken before it is written; the cross-reference table lists
        // these offsets.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table counts one more entry than there are objects, for the free entry of object 0
    // written on the same line.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The grey level (0..255) of the pixel at x, y.
int greyAt(const vellumengine::BgraPicture& picture, int x, int y)
{
    // Four bytes per pixel; rows are stepped by bytesPerRow, which may be wider than width * 4,
    // and the row offset is computed in qsizetype to avoid int overflow.
    const unsigned char* pixel = picture.pixels + qsizetype(y) * picture.bytesPerRow + x * 4;
    // The first three channel bytes are averaged and the fourth, alpha, is ignored, so black gives
    // 0 and white 255.
    return (pixel[0] + pixel[1] + pixel[2]) / 3;
}

// The annotations of every page of the PDF at path, by kind.
QList<Annot::AnnotSubtype> annotationsOf(const QString& path)
{
    // Poppler needs its global parameters to exist while the document is read; the empty callback
    // discards its error messages.
    const GlobalParamsIniter params([](ErrorCategory, Goffset, const char*) {});
    PDFDoc pdf(std::make_unique<GooString>(path.toStdString()));
    QList<Annot::AnnotSubtype> kinds;
    // A file that fails to open yields an empty list, and pages that cannot be loaded are skipped.
    for (int page = 1; pdf.isOk() && page <= pdf.getNumPages(); ++page)
        if (Page* p = pdf.getPage(page))
            for (Annot* annotation : p->getAnnots()->getAnnots())
                kinds << annotation->getType();
    return kinds;
}

} // namespace

class TestPrintedPages : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString write(const QString& name, const QByteArray& bytes) { return writtenFile(dir_.filePath(name), bytes); }

private slots:
    void commentsAreLeftOutOtherAnnotationsDrawn_data()
    {
        QTest::addColumn<QByteArray>("subtype");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("a comment's note") << QByteArray("Text") << false;
        QTest::newRow("a comment's pop-up") << QByteArray("Popup") << false;
        QTest::newRow("a form field") << QByteArray("Widget") << true;
        QTest::newRow("a stamp") << QByteArray("Stamp") << true;
        QTest::newRow("a drawn rectangle") << QByteArray("Square") << true;
    }
    void commentsAreLeftOutOtherAnnotationsDrawn()
    {
        QFETCH(QByteArray, subtype);
        QFETCH(bool, drawn);
        const vellumengine::PrintedPages pages(write(QStringLiteral("annotated.pdf"), pdfWithAnnotation(subtype))
                                                   .toStdString());
        QCOMPARE(pages.count(), 1);
        // Page indexes start at 0; at 72 dpi one point is one pixel, so the page is 200 x 100.
        const vellumengine::PrintedPages::Picture page = pages.render(0, 72);
        QVERIFY(page.pixels.pixels);
        QCOMPARE(page.pixels.width, 200);
        QCOMPARE(page.pixels.height, 100);
        // Pixel 100, 50 lies inside the annotation's rectangle, 50..150 by 25..75, which is
        // centred vertically on the page, so flipping the y axis does not move it.
        QCOMPARE(greyAt(page.pixels, 100, 50), drawn ? 0 : 255);
        QCOMPARE(greyAt(page.pixels, 10, 10), 255); // the paper
    }

    void sizedAsPdftoppmSizesIt_data()
    {
        QTest::addColumn<double>("resolution");
        QTest::addColumn<QSize>("size");
        QTest::newRow("72 dpi") << 72.0 << QSize(200, 100);
        // 200 * 96 / 72 = 266.67 and 100 * 96 / 72 = 133.33, each rounded up, to 267 and 134.
        QTest::newRow("96 dpi: every part of a pixel counted") << 96.0 << QSize(267, 134);
    }
    void sizedAsPdftoppmSizesIt()
    {
        QFETCH(double, resolution);
        QFETCH(QSize, size);
        const vellumengine::PrintedPages pages(write(QStringLiteral("plain.pdf"), pdfWithAnnotation("Stamp"))
                                                   .toStdString());
        const vellumengine::PrintedPages::Picture page = pages.render(0, resolution);
        QCOMPARE(QSize(page.pixels.width, page.pixels.height), size);
    }

    void noSuchPageGivesNoPicture()
    {
        const vellumengine::PrintedPages pages(write(QStringLiteral("one.pdf"), pdfWithAnnotation("Stamp")).toStdString());
        // For a one-page print, index 1 is past the end and -1 before the start; both give a
        // picture without pixels rather than throwing.
        QVERIFY(!pages.render(1, 96).pixels.pixels);
        QVERIFY(!pages.render(-1, 96).pixels.pixels);
    }

    void unreadablePrintOutputIsAnEngineError()
    {
        const QString path = write(QStringLiteral("not.pdf"), "this is not a PDF");
        try {
            // The constructor itself must fail on bytes that are not a PDF.
            vellumengine::PrintedPages pages(path.toStdString());
            QFAIL("the file was read");
        } catch (const vellumengine::Error& e) {
            // The failure must be reported as the engine's own kind of error.
            QCOMPARE(e.kind(), vellumengine::Error::Kind::Engine);
        }
    }

    // LibreOffice 7.4 takes the export options by these names: printed with them, a
    // document's comment leaves no annotation in the print output; printed with the picture
    // quality alone, it leaves a note (its pop-up hangs from the note, not from the page).
    void exportOptionsLeaveCommentsOutOfThePrint_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("notes");
        QTest::newRow("the engine's options") << QString::fromLatin1(vellumengine::kPdfExportOptions) << false;
        QTest::newRow("the picture quality alone") << QStringLiteral(R"({"Quality":{"type":"long","value":"90"}})")
                                                   << true;
    }
    void exportOptionsLeaveCommentsOutOfThePrint()
    {
        QFETCH(QString, options);
        QFETCH(bool, notes);
        const QString document = dir_.filePath(QStringLiteral("noted.docx"));
        QVERIFY(DocxBuilder().comment(QStringLiteral("A note in the margin")).writeTo(document));
        const QString out = dir_.filePath(QStringLiteral("print"));
        QProcess soffice;
        // The user profile is placed inside the temporary directory, so this run uses a fresh
        // profile of its own.
        soffice.start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=file://") + dir_.filePath(QStringLiteral("profile")),
                       QStringLiteral("--headless"), QStringLiteral("--norestore"),
                       QStringLiteral("--convert-to"), QStringLiteral("pdf:writer_pdf_Export:") + options,
                       QStringLiteral("--outdir"), out, document});
        // Waits up to three minutes.
        QVERIFY(soffice.waitForFinished(180000));
        const QString pdf = out + QStringLiteral("/noted.pdf");
        // On failure, LibreOffice's error output is shown with the message.
        QVERIFY2(QFileInfo::exists(pdf), soffice.readAllStandardError());
        const QList<Annot::AnnotSubtype> kinds = annotationsOf(pdf);
        QCOMPARE(kinds.contains(Annot::typeText), notes);
        // With notes, exactly one annotation must be present and it must be the note; without
        // them, none at all.
        QCOMPARE(kinds.size(), notes ? 1 : 0);
        // Both rows write to the same output path, so the file is removed to keep the next row
        // from finding this row's print.
        QFile::remove(pdf);
    }
};

QTEST_GUILESS_MAIN(TestPrintedPages)
#include "test_printed_pages.moc"
