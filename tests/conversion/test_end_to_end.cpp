// The real embedded converter tool and engine, staged and run by the batch run on real
// documents.
#include "app/Form1.h"
#include "conversion/BatchRun.h"
#include "conversion/Staging.h"
#include "filelist/FileListView.h"
#include "platform/EmbeddedPayload.h"
#include "platform/PrivateTempFolder.h"
#include "tests/converter_tool/FontFixtures.h"
#include "tests/support/DocxBuilder.h"
#include "tests/support/FileContent.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeShell.h"

#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

class TestEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    static QByteArray head(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(6) : QByteArray();
    }

    // Lists `documents` in the window, has its run convert them into the folder `out` with
    // the real tool, and gives the messages it showed.
    static QList<FakeDialogs::Shown> convertInWindow(const QStringList& documents, const QString& out)
    {
        QDir().mkpath(out);
        Form1 form;
        FakeDialogs dialogs;
        FakeShell shell;
        const EmbeddedPayload payload;
        BatchRun run(form, dialogs, shell, payload);
        for (const QString& document : documents)
            form.ListView1->append(document);
        form.Option1->setChecked(true);
        form.Text1->setText(out);
        QSignalSpy done(&run, &BatchRun::finished);
        run.PushButton2_Click();
        if (!done.wait(540000))
            qFatal("the run did not end");
        return dialogs.shown;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(payload);
    }

    void realDocumentsAreConverted()
    {
        const QString one = dir.filePath("docs/one page.docx");
        const QString two = dir.filePath("docs/two.docx");
        const QString broken = dir.filePath("docs/broken.docx");
        QDir().mkpath(dir.filePath("docs"));
        QVERIFY(DocxBuilder().pages(1).writeTo(one));
        QVERIFY(DocxBuilder().pages(2).writeTo(two));
        QFile damaged(broken);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("PK\x03\x04 not really a package");
        damaged.close();
        const QString out = dir.filePath("gifs");
        const QList<FakeDialogs::Shown> shown = convertInWindow({one, two, broken}, out);

        QCOMPARE(head(out + "/one page.gif").left(4), QByteArray("GIF8"));
        QCOMPARE(head(out + "/two_1.gif").left(4), QByteArray("GIF8"));
        QCOMPARE(head(out + "/two_2.gif").left(4), QByteArray("GIF8"));
        QVERIFY(!QFile::exists(out + "/two.gif"));
        QVERIFY(!QFile::exists(out + "/broken.gif"));
        QCOMPARE(shown.size(), 1);
        const QStringList message = shown[0].text.split('\n');
        QCOMPARE(message.size(), 5);
        QCOMPARE(message[0], QString("Done."));
        QCOMPARE(message[1], QString("2 converted (3 pages), 1 not converted"));
        QVERIFY2(message[4].startsWith(broken + ": ") && message[4].size() > broken.size() + 2,
                 qPrintable(message[4]));
        QVERIFY(!QFile::exists(privateTempFolder() + "/" + StagedToolName));
        QVERIFY(!QFile::exists(privateTempFolder() + "/" + StagedEngineName));
    }

    // The details of "Done." name, after the documents not converted, the converted ones
    // printed with a stand-in that may move lines, with their fonts; a stand-in of the same
    // widths, an embedded font and a font named through the theme that has such a stand-in
    // are not named. The message itself stays as it was.
    void fontsThatMayMoveLinesAreNamed()
    {
        const QString folder = dir.filePath("fonts");
        QDir().mkpath(folder);
        QStringList paths;
        for (const FontDocument& document : fontDocuments()) // missing, calibri, embedded, theme
            paths << writtenFile(folder + "/" + document.name + ".docx", document.bytes);
        const QList<FakeDialogs::Shown> shown = convertInWindow(paths, dir.filePath("fonts-out"));

        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("Done.\n4 converted (4 pages)"));
        QCOMPARE(shown[0].details, QString("Printed with fonts that may move lines (install the fonts named first):\n")
                                       + paths[0] + ": Vellumcast Missing Sans -> Noto Sans");
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
