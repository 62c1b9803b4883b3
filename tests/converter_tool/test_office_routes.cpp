// LibreOffice in the engine's process prints every document as LibreOffice's own converter,
// started afresh for that document, prints it: documents with comments and with tracked
// changes too, in any order, each page pixel for pixel, and without starting the converter.
// Password-protected documents and documents that are not text are still named as such.
#include "engine/package/DocumentParts.h"
#include "engine/office/LibreOffice.h"
#include "engine/office/OfficeConverter.h"
#include "engine/office/OfficeProfile.h"
#include "OfficeRouteFixtures.h"
#include "engine/pages/PrintedPages.h"
#include "engine/VellumEngine.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace officeroutes;

class TestOfficeRoutes : public QObject {
    Q_OBJECT

    QTemporaryDir work;
    QList<Fixture> documents;
    QMap<QString, QString> references; // each document's print by a fresh converter

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        documents = printedFixtures();
        for (const Fixture& f : documents)
            QVERIFY(write(work.filePath(f.name), f.bytes));
        // The references first, each by LibreOffice's converter started for it alone, on a
        // profile with the engine's settings.
        const vellumengine::OfficeProfile profile;
        for (const Fixture& f : documents) {
            const auto converterProfile = profile.privateCopy();
            const QString pdf = work.filePath(f.name + QStringLiteral(".reference.pdf"));
            QCOMPARE(vellumengine::convertWithLibreOffice(work.filePath(f.name).toStdString(), pdf.toStdString(),
                                                          converterProfile->url()),
                     vellumengine::Converted::Printed);
            references.insert(f.name, pdf);
        }
        vellumengine::startServing();
    }

    void cleanupTestCase() { vellumengine::shutdownLibreOffice(); }

    void printsAsAFreshConverter_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::newRow("in name order") << false;
        QTest::newRow("in reverse order") << true;
    }

    // Through one LibreOffice, in either order (so the tracked changes of each of two
    // documents follow the other's, whose authors differ, and every document follows
    // others): every page is the fresh converter's. No child process is started.
    void printsAsAFreshConverter()
    {
        QFETCH(bool, reverse);
        QList<Fixture> order = documents;
        if (reverse)
            std::reverse(order.begin(), order.end());
        // The fixtures are what the route is for.
        QVERIFY(vellumengine::needsFreshLibreOffice(work.filePath(QStringLiteral("comment.docx")).toStdString()));
        QVERIFY(vellumengine::needsFreshLibreOffice(work.filePath(QStringLiteral("tracked-ann-bob.docx")).toStdString()));

        const long long children = childrenTime();
        for (const Fixture& f : order) {
            const QString pdf = work.filePath(f.name + (reverse ? QStringLiteral(".reverse.pdf") : QStringLiteral(".pdf")));
            vellumengine::printToPdf(work.filePath(f.name).toStdString(), pdf.toStdString(), true);
            vellumengine::closePrintedDocument();
            QCOMPARE(childrenTime(), children);
            const QString difference = pageDifference(pdf, references.value(f.name));
            QVERIFY2(difference.isEmpty(), qPrintable(f.name + QStringLiteral(": ") + difference));
        }
    }

    // A package LibreOffice can repair (a part that fails its checksum) is printed, as
    // LibreOfficeKit printed it: its repair is accepted.
    void repairablePackageIsPrinted()
    {
        const QString path = work.filePath(QStringLiteral("checksum.docx"));
        QVERIFY(write(path, docxFailingItsChecksum()));
        const QString pdf = work.filePath(QStringLiteral("checksum.pdf"));
        vellumengine::printToPdf(path.toStdString(), pdf.toStdString(), true);
        QCOMPARE(vellumengine::PrintedPages(pdf.toStdString()).count(), 1);
    }

    void refusalsAreNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cause");
        QTest::newRow("password to open") << "encrypted.odt" << encryptedOdt()
                                          << "the document is password-protected";
        QTest::newRow("master document") << "master.odm" << masterDocument() << "not a word-processing document";
        QTest::newRow("main part that is not XML") << "damaged.docx" << damagedDocx()
                                                   << QString::fromLatin1(vellumengine::kCannotOpen);
    }

    // Each is refused with its cause, no child is started, and LibreOffice prints the next
    // document as before.
    void refusalsAreNamed()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        const QString path = work.filePath(name);
        QVERIFY(write(path, bytes));
        const long long children = childrenTime();
        QString caught;
        try {
            vellumengine::printToPdf(path.toStdString(), work.filePath(name + QStringLiteral(".pdf")).toStdString(), true);
        } catch (const vellumengine::Error& e) {
            QCOMPARE(e.kind(), vellumengine::Error::Kind::Load);
            caught = QString::fromStdString(e.what());
        }
        QCOMPARE(caught, cause);
        QVERIFY(!QFileInfo::exists(work.filePath(name + QStringLiteral(".pdf"))));

        const QString next = work.filePath(QStringLiteral("after-") + name + QStringLiteral(".pdf"));
        vellumengine::printToPdf(work.filePath(QStringLiteral("comment.docx")).toStdString(), next.toStdString(), true);
        vellumengine::closePrintedDocument();
        QCOMPARE(childrenTime(), children);
        const QString difference = pageDifference(next, references.value(QStringLiteral("comment.docx")));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

QTEST_GUILESS_MAIN(TestOfficeRoutes)
#include "test_office_routes.moc"
