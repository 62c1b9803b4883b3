// Which documents the engine service hands to a fresh LibreOffice (its converter) rather
// than to its warm one: those with comments, which LibreOfficeKit refuses, and those with
// tracked changes, whose colours depend on the authors the process has met before.

#include "engine/package/DocumentParts.h"

#include "tests/support/DocxBuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDocumentParts : public QObject {
    Q_OBJECT
private slots:
    void needsFreshLibreOffice_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("expected");
        QTest::newRow("a comment on the heading") << QByteArray("comment") << true;
        QTest::newRow("a tracked insertion") << QByteArray("insertion") << true;
        QTest::newRow("plain text") << QByteArray("plain") << false;
        QTest::newRow("not a package") << QByteArray("text") << false;
    }

    void needsFreshLibreOffice()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("document.docx");
        DocxBuilder builder;
        builder.text("A short page.");
        if (kind == "comment")
            builder.comment("A note");
        if (kind == "insertion")
            builder.trackedInsertion("Ann");
        const QByteArray bytes = kind == "text" ? QByteArray("Dear reader,\n") : builder.build();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QCOMPARE(vellumengine::needsFreshLibreOffice(path.toStdString()), expected);
    }

    // A package whose parts exceed the reading budget is not read: it goes to a fresh
    // LibreOffice, which is slower but never draws it wrongly.
    void overTheBudgetNeedsAFreshOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("document.docx");
        QVERIFY(DocxBuilder().text("A short page.").writeTo(path));
        QVERIFY(!vellumengine::needsFreshLibreOffice(path.toStdString()));
        QVERIFY(vellumengine::needsFreshLibreOffice(path.toStdString(), 100));
    }
};

QTEST_APPLESS_MAIN(TestDocumentParts)
#include "test_document_parts.moc"
