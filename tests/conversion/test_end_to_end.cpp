// The real embedded converter tool and engine, staged and run by the batch run on real
// documents.
#include "app/Form1.h"
#include "conversion/BatchRun.h"
#include "conversion/Staging.h"
#include "filelist/FileListView.h"
#include "platform/EmbeddedPayload.h"
#include "platform/PrivateTempFolder.h"
#include "tests/support/DocxBuilder.h"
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
        QDir().mkpath(out);

        Form1 form;
        FakeDialogs dialogs;
        FakeShell shell;
        const EmbeddedPayload payload;
        BatchRun run(form, dialogs, shell, payload);
        for (const QString& document : {one, two, broken})
            form.ListView1->append(document);
        form.Option1->setChecked(true);
        form.Text1->setText(out);
        QSignalSpy done(&run, &BatchRun::finished);
        run.PushButton2_Click();
        QVERIFY(done.wait(540000));

        QCOMPARE(head(out + "/one page.gif").left(4), QByteArray("GIF8"));
        QCOMPARE(head(out + "/two_1.gif").left(4), QByteArray("GIF8"));
        QCOMPARE(head(out + "/two_2.gif").left(4), QByteArray("GIF8"));
        QVERIFY(!QFile::exists(out + "/two.gif"));
        QVERIFY(!QFile::exists(out + "/broken.gif"));
        QCOMPARE(dialogs.shown.size(), 1);
        const QStringList message = dialogs.shown[0].text.split('\n');
        QCOMPARE(message.size(), 5);
        QCOMPARE(message[0], QString("Done."));
        QCOMPARE(message[1], QString("2 converted (3 pages), 1 not converted"));
        QVERIFY2(message[4].startsWith(broken + ": ") && message[4].size() > broken.size() + 2,
                 qPrintable(message[4]));
        QVERIFY(!QFile::exists(privateTempFolder() + "/" + StagedToolName));
        QVERIFY(!QFile::exists(privateTempFolder() + "/" + StagedEngineName));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
