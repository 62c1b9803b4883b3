// A LibreOffice without the internals the engine prints through as LibreOffice's converter
// does (another version of LibreOffice) is driven as before: documents are printed with
// LibreOfficeKit's documentLoad, and an engine service hands documents with comments or
// tracked changes to LibreOffice's converter in a child process. The pages are the same.
#include "engine/office/LibreOffice.h"
#include "engine/office/OfficeConverter.h"
#include "engine/office/OfficeInternals.h"
#include "engine/office/OfficeProfile.h"
#include "OfficeRouteFixtures.h"
#include "engine/VellumEngine.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace officeroutes;

namespace {

// Finds every symbol but the one named `missing`, as another version of LibreOffice would.
vellumengine::SymbolLookup without(const char* missing, vellumengine::SymbolLookup lookup)
{
    return [missing, lookup](const std::string& library, const char* symbol) -> void* {
        return std::strcmp(symbol, missing) == 0 ? nullptr : lookup(library, symbol);
    };
}

} // namespace

class TestOfficeFallback : public QObject {
    Q_OBJECT

    QTemporaryDir work;

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        // Writer's author list is the internal most likely to change.
        vellumengine::lookUpOfficeInternalsWith(
            without("_ZN8SwModule19ClearRedlineAuthorsEv",
                    vellumengine::lookUpInOffice(VELLUMCAST_LIBREOFFICE_PROGRAM_DIR)));
    }

    void cleanupTestCase() { vellumengine::shutdownLibreOffice(); }

    void anyMissingSymbolMissesTheRoute_data()
    {
        QTest::addColumn<int>("missing");
        QTest::newRow("none") << -1;
        for (int i = 0; i < int(vellumengine::OfficeInternals::symbols().size()); ++i)
            QTest::newRow(vellumengine::OfficeInternals::symbols()[std::size_t(i)].name) << i;
    }

    void anyMissingSymbolMissesTheRoute()
    {
        QFETCH(int, missing);
        static char stand_in;
        const auto& symbols = vellumengine::OfficeInternals::symbols();
        const auto lookup = [&](const std::string& library, const char* symbol) -> void* {
            for (int i = 0; i < int(symbols.size()); ++i)
                if (library == symbols[std::size_t(i)].library && std::strcmp(symbol, symbols[std::size_t(i)].name) == 0)
                    return i == missing ? nullptr : &stand_in;
            return nullptr;
        };
        QCOMPARE(vellumengine::OfficeInternals::find(lookup) != nullptr, missing < 0);
    }

    void printsAsBefore_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("byConverter");
        QTest::addColumn<QString>("cause"); // empty when it is printed
        QList<Fixture> fixtures = printedFixtures();
        const auto fixture = [&fixtures](const QString& name) {
            for (const Fixture& f : fixtures)
                if (f.name == name)
                    return f.bytes;
            return QByteArray();
        };
        QTest::newRow("plain") << "plain.docx" << fixture(QStringLiteral("plain.docx")) << false << "";
        QTest::newRow("comment") << "comment.docx" << fixture(QStringLiteral("comment.docx")) << true << "";
        QTest::newRow("tracked changes") << "tracked-carl-bob.docx" << fixture(QStringLiteral("tracked-carl-bob.docx"))
                                         << true << "";
        QTest::newRow("password to open") << "encrypted.odt" << encryptedOdt() << false
                                          << "the document is password-protected";
        QTest::newRow("plain again") << "plain.docx" << fixture(QStringLiteral("plain.docx")) << false << "";
    }

    // In an engine service: what LibreOfficeKit may print it prints, the rest goes to the
    // converter (a child), and each print is the fresh converter's.
    void printsAsBefore()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, byConverter);
        QFETCH(QString, cause);
        const QString path = work.filePath(name);
        QVERIFY(write(path, bytes));
        QString reference;
        if (cause.isEmpty()) {
            reference = work.filePath(name + QStringLiteral(".reference.pdf"));
            const vellumengine::OfficeProfile profile;
            QCOMPARE(vellumengine::convertWithLibreOffice(path.toStdString(), reference.toStdString(),
                                                          profile.privateCopy()->url()),
                     vellumengine::Converted::Printed);
        }
        vellumengine::startServing();

        const long long children = childrenTime();
        const QString pdf = work.filePath(name + QStringLiteral(".pdf"));
        QString caught;
        try {
            vellumengine::printToPdf(path.toStdString(), pdf.toStdString(), true);
            vellumengine::closePrintedDocument();
        } catch (const vellumengine::Error& e) {
            QCOMPARE(e.kind(), vellumengine::Error::Kind::Load);
            caught = QString::fromStdString(e.what());
        }
        QCOMPARE(caught, cause);
        QCOMPARE(childrenTime() != children, byConverter);
        if (cause.isEmpty()) {
            const QString difference = pageDifference(pdf, reference);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }
};

QTEST_GUILESS_MAIN(TestOfficeFallback)
#include "test_office_fallback.moc"
