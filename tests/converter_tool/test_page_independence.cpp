// A page made through the engine service is the page the tool alone makes, whatever the
// service converted before it: documents with comments, with tracked changes (after others
// by other authors), long ones and ones that embed fonts, in either order. LibreOffice keeps
// the fonts a document embeds registered for the rest of its process; a later document
// naming the same family must not be laid out with them. The pages the service makes are
// the bytes the tool alone makes. And nothing of a service stays in its temporary folder
// once it has ended.
#include "OfficeRouteFixtures.h"
#include "ToolRun.h"

#include "ServiceSocket.h"
#include "tests/support/DocxBuilder.h"
#include "tests/support/ZipWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include <cmath>
#include <memory>

namespace {

// A photograph-like picture as PNG: smooth colours that LibreOffice's print output
// stores as JPEG rather than losslessly.
QByteArray photographPng()
{
    QImage image(320, 320, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(int(127 + 120 * std::sin(x / 17.0 + y / 29.0)), int(127 + 120 * std::cos(y / 13.0)),
                                      int(127 + 120 * std::sin((x * y) / 900.0))));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The document of `builder` with a picture stored in the package after its text.
QByteArray withPicture(const DocxBuilder& builder)
{
    QByteArray document = builder.document();
    document.replace("<w:sectPr>",
                     "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"2743200\" cy=\"2743200\"/>"
                     "<wp:docPr id=\"1\" name=\"Photograph\"/>"
                     "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                     "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" name=\"photograph.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
                     "<pic:blipFill><a:blip r:embed=\"rIdPicture\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
                     "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2743200\" cy=\"2743200\"/></a:xfrm>"
                     "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
                     "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p><w:sectPr>");
    QByteArray types = builder.contentTypes();
    types.replace("</Types>", "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>");
    QByteArray relationships = builder.documentRelationships();
    relationships.replace("</Relationships>",
                          "<Relationship Id=\"rIdPicture\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                          "2006/relationships/image\" Target=\"media/photograph.png\"/></Relationships>");
    return ZipWriter()
        .add(QStringLiteral("[Content_Types].xml"), types)
        .add(QStringLiteral("_rels/.rels"), builder.packageRelationships())
        .add(QStringLiteral("word/document.xml"), document)
        .add(QStringLiteral("word/_rels/document.xml.rels"), relationships)
        .add(QStringLiteral("word/media/photograph.png"), photographPng())
        .finish();
}

// A one-page document with a tracked insertion and a picture stored in the package.
QByteArray trackedDocumentWithPicture()
{
    return withPicture(DocxBuilder().trackedInsertion(QStringLiteral("Ann")));
}

// Every file in `folder` by name, with its bytes.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(folder + QLatin1Char('/') + name);
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QImage page(const QString& gif)
{
    return QImage(gif).convertToFormat(QImage::Format_RGB32);
}

// An engine service in a private folder of its own, as a batch run starts one.
class Service {
public:
    explicit Service(const QString& folder) : folder_(folder)
    {
        QDir().mkpath(folder + QStringLiteral("/tmp"));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(VELLUMCAST_SERVICE_PATH), {folder});
    }
    ~Service() { end(); }

    bool ready() { return process_.waitForReadyRead(120000) && process_.readLine().trimmed() == "ready"; }

    // Converts document through this service into gif.
    ToolRun convert(const QString& document, const QString& gif) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ServiceSocket::EnvironmentName), folder_ + QStringLiteral("/socket"));
        return ToolRun::run({document, gif}, environment);
    }

    // Ends the service as a run does: its input closes. True when it ended by itself.
    bool end()
    {
        if (process_.state() == QProcess::NotRunning)
            return true;
        process_.closeWriteChannel();
        if (process_.waitForFinished(60000))
            return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
        process_.kill();
        process_.waitForFinished();
        return false;
    }

    QString temporaryFolder() const { return folder_ + QStringLiteral("/tmp"); }

private:
    QString folder_;
    QProcess process_;
};

ToolRun convertAlone(const QString& document, const QString& gif)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(ServiceSocket::EnvironmentName));
    return ToolRun::run({document, gif}, environment);
}

} // namespace

class TestPageIndependence : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QString names;         // names the family and embeds nothing
    QImage namesAlone;     // its page by the tool alone

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        names = work.filePath(QStringLiteral("names.docx"));
        QVERIFY(write(names, officeroutes::familyDocument(QString())));
        const QString gif = work.filePath(QStringLiteral("alone/names.gif"));
        QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("alone"))));
        const ToolRun run = convertAlone(names, gif);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        namesAlone = page(gif);
        QVERIFY(!namesAlone.isNull());
    }

    void laterDocumentIgnoresEarlierEmbeddedFonts_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("regular face") << "embedRegular" << "w";
        QTest::newRow("bold italic face") << "embedBoldItalic" << "w";
        QTest::newRow("font table with its own prefix") << "embedItalic" << "wx";
    }

    // A document that embeds a font under a family, then one that only names the family:
    // through one service, the second document's page is byte for byte the tool's alone.
    void laterDocumentIgnoresEarlierEmbeddedFonts()
    {
        QFETCH(QString, element);
        QFETCH(QString, prefix);
        const QString folder = work.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/alone")));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/served")));
        const QString embeds = folder + QStringLiteral("/embeds.docx");
        QVERIFY(write(embeds, officeroutes::familyDocument(element, prefix)));

        // The embedded font is what LibreOffice lays the embedding document out with.
        const ToolRun alone = convertAlone(embeds, folder + QStringLiteral("/alone/embeds.gif"));
        QVERIFY2(alone.exitCode == 0, alone.err.constData());
        const QImage embedsAlone = page(folder + QStringLiteral("/alone/embeds.gif"));
        QVERIFY(!embedsAlone.isNull());
        QVERIFY(embedsAlone != namesAlone);

        Service service(folder + QStringLiteral("/service"));
        QVERIFY(service.ready());
        const ToolRun first = service.convert(embeds, folder + QStringLiteral("/served/embeds.gif"));
        QVERIFY2(first.exitCode == 0, first.err.constData());
        QCOMPARE(page(folder + QStringLiteral("/served/embeds.gif")), embedsAlone);
        const ToolRun second = service.convert(names, folder + QStringLiteral("/served/names.gif"));
        QVERIFY2(second.exitCode == 0, second.err.constData());
        QCOMPARE(page(folder + QStringLiteral("/served/names.gif")), namesAlone);
        QVERIFY(service.end());
    }

    // A document with tracked changes and a picture: the service's warm LibreOffice and the
    // tool's own store the picture alike, and the page through the service is byte for byte
    // the tool's alone.
    void convertedDocumentEqualsToolAlone()
    {
        const QString folder = work.filePath(QStringLiteral("tracked-picture"));
        QVERIFY(QDir().mkpath(folder));
        const QString document = folder + QStringLiteral("/tracked.docx");
        QVERIFY(write(document, trackedDocumentWithPicture()));
        const ToolRun alone = convertAlone(document, folder + QStringLiteral("/alone.gif"));
        QVERIFY2(alone.exitCode == 0, alone.err.constData());
        const QImage pageAlone = page(folder + QStringLiteral("/alone.gif"));
        QVERIFY(!pageAlone.isNull());

        Service service(folder + QStringLiteral("/service"));
        QVERIFY(service.ready());
        const ToolRun served = service.convert(document, folder + QStringLiteral("/served.gif"));
        QVERIFY2(served.exitCode == 0, served.err.constData());
        QCOMPARE(page(folder + QStringLiteral("/served.gif")), pageAlone);
        QVERIFY(service.end());
    }

    // The service makes the pages the tool alone makes, byte for byte, marks and all: a
    // short document of text, and a long one (its pages made on every core and handed over
    // one by one) whose picture needs a reduced palette.
    void servedPagesAreTheToolsAlone_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("one page of text")
            << DocxBuilder().text(QStringLiteral("Pack my box with five dozen liquor jugs.")).build()
            << QStringList{QStringLiteral("page.gif")};
        QStringList long_;
        for (int page = 1; page <= 14; ++page)
            long_ << QStringLiteral("page_%1.gif").arg(page);
        long_.sort(); // as a folder lists them
        QTest::newRow("fourteen pages with a picture") << withPicture(DocxBuilder().pages(14)) << long_;
    }

    void servedPagesAreTheToolsAlone()
    {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, pages);
        const QString folder = work.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/alone")));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/served")));
        const QString path = folder + QStringLiteral("/document.docx");
        QVERIFY(write(path, document));

        const ToolRun alone = convertAlone(path, folder + QStringLiteral("/alone/page.gif"));
        QVERIFY2(alone.exitCode == 0, alone.err.constData());
        Service service(folder + QStringLiteral("/service"));
        QVERIFY(service.ready());
        const ToolRun served = service.convert(path, folder + QStringLiteral("/served/page.gif"));
        QVERIFY2(served.exitCode == 0, served.err.constData());
        QVERIFY(service.end());

        const QMap<QString, QByteArray> made = filesIn(folder + QStringLiteral("/served"));
        QCOMPARE(made.keys(), pages);
        QCOMPARE(filesIn(folder + QStringLiteral("/alone")).keys(), pages);
        for (const QString& name : pages) {
            QVERIFY2(!made.value(name).isEmpty(), qPrintable(name));
            QVERIFY2(made.value(name) == filesIn(folder + QStringLiteral("/alone")).value(name), qPrintable(name));
        }
    }

    void everyPageEqualsToolAloneInEitherOrder_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::newRow("in name order") << false;
        QTest::newRow("in reverse order") << true;
    }

    // Documents with comments, with tracked changes by differing authors, a long one, one
    // that embeds a font and one that names its family, through one service (a fresh one
    // for each order): every page is the tool's alone.
    void everyPageEqualsToolAloneInEitherOrder()
    {
        QFETCH(bool, reverse);
        const QString folder = work.filePath(QStringLiteral("orders"));
        if (!QFileInfo::exists(folder)) {
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/alone")));
            QList<officeroutes::Fixture> documents = officeroutes::printedFixtures();
            documents.append({QStringLiteral("embeds.docx"), officeroutes::familyDocument(QStringLiteral("embedRegular"))});
            documents.append({QStringLiteral("names.docx"), officeroutes::familyDocument(QString())});
            for (const officeroutes::Fixture& f : documents) {
                QVERIFY(write(folder + QLatin1Char('/') + f.name, f.bytes));
                const QString pages = folder + QStringLiteral("/alone/") + QFileInfo(f.name).completeBaseName();
                QVERIFY(QDir().mkpath(pages));
                const ToolRun run = convertAlone(folder + QLatin1Char('/') + f.name, pages + QStringLiteral("/page.gif"));
                QVERIFY2(run.exitCode == 0, run.err.constData());
            }
        }
        QStringList names = QDir(folder).entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 8);
        if (reverse)
            std::reverse(names.begin(), names.end());

        const QString order = folder + (reverse ? QStringLiteral("/reverse") : QStringLiteral("/forward"));
        Service service(order + QStringLiteral("/service"));
        QVERIFY(service.ready());
        for (const QString& name : names) {
            const QString base = QFileInfo(name).completeBaseName();
            const QString pages = order + QLatin1Char('/') + base;
            QVERIFY(QDir().mkpath(pages));
            const ToolRun run = service.convert(folder + QLatin1Char('/') + name, pages + QStringLiteral("/page.gif"));
            QVERIFY2(run.exitCode == 0, run.err.constData());
            const QStringList served = QDir(pages).entryList({QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
            const QStringList alone =
                QDir(folder + QStringLiteral("/alone/") + base).entryList({QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
            QCOMPARE(served, alone);
            for (const QString& gif : served)
                QVERIFY2(page(pages + QLatin1Char('/') + gif) == page(folder + QStringLiteral("/alone/") + base + QLatin1Char('/') + gif),
                         qPrintable(name + QStringLiteral(": ") + gif));
        }
        QVERIFY(service.end());
    }

    // Once a service has ended, its temporary folder holds nothing, whatever it served.
    void serviceLeavesNothingInItsTemporaryFolder()
    {
        const QString folder = work.filePath(QStringLiteral("leaves-nothing"));
        QVERIFY(QDir().mkpath(folder));
        const QString embeds = folder + QStringLiteral("/embeds.docx");
        QVERIFY(write(embeds, officeroutes::familyDocument(QStringLiteral("embedRegular"))));
        Service service(folder + QStringLiteral("/service"));
        QVERIFY(service.ready());
        QCOMPARE(service.convert(names, folder + QStringLiteral("/names.gif")).exitCode, 0);
        QCOMPARE(service.convert(embeds, folder + QStringLiteral("/embeds.gif")).exitCode, 0);
        QCOMPARE(service.convert(names, folder + QStringLiteral("/again.gif")).exitCode, 0);
        QVERIFY(service.end());
        QStringList left;
        QDirIterator it(service.temporaryFolder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        QCOMPARE(left, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPageIndependence)
#include "test_page_independence.moc"
