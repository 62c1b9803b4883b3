// Which documents the engine service hands straight to LibreOffice's converter: those
// with comments, which LibreOfficeKit refuses.

#include "DocumentParts.h"

#include "tests/support/DocxBuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDocumentParts : public QObject {
    Q_OBJECT
private slots:
    void carriesComments_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("expected");
        QTest::newRow("a comment on the heading") << QByteArray("comment") << true;
        QTest::newRow("plain text") << QByteArray("plain") << false;
        QTest::newRow("not a package") << QByteArray("text") << false;
    }

    void carriesComments()
    {
        QFETCH(QByteArray, kind);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("document.docx");
        if (kind == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Dear reader,\n") > 0);
        } else {
            DocxBuilder builder;
            builder.text("A short page.");
            if (kind == "comment")
                builder.comment("A note");
            QVERIFY(builder.writeTo(path));
        }
        QCOMPARE(vellumengine::carriesComments(path.toStdString()), expected);
    }
};

QTEST_APPLESS_MAIN(TestDocumentParts)
#include "test_document_parts.moc"
