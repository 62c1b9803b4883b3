/*
 * Drives the AddFiles command against fake dialogs and a fake list window. Each test queues what
 * the file dialog will return, calls the command's button handler, then checks what reached the
 * list and which dialogs were opened. Ordinary picks are appended after an entry already listed,
 * in the dialog's order and with repeats kept. A pick too large to add shows a message instead and
 * adds nothing.
 */
#include "common/ApplicationTitle.h"
#include "filelist/AddFiles.h"
#include "filelist/FileListView.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeListWindow.h"

#include <QtTest>

class TestAddFiles : public QObject {
    Q_OBJECT

private slots:
    void addsWhatTheDialogReturns_data()
    {
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("cancel") << QStringList{} << QStringList{};
        QTest::newRow("one file") << QStringList{"/docs/a report.docx"} << QStringList{"/docs/a report.docx"};
        QTest::newRow("several, in the dialog's order")
            << QStringList{"/docs/c.docx", "/docs/a.docx", "/docs/b.docx"}
            << QStringList{"/docs/c.docx", "/docs/a.docx", "/docs/b.docx"};
        QTest::newRow("several in the root folder")
            << QStringList{"/a.docx", "/b.docx"} << QStringList{"/a.docx", "/b.docx"};
        QTest::newRow("several from two folders")
            << QStringList{"/docs/x/a.docx", "/docs/y/b.docx"} << QStringList{"/docs/x/a.docx", "/docs/y/b.docx"};
        QTest::newRow("a file picked twice stays twice")
            << QStringList{"/docs/a.docx", "/docs/a.docx"} << QStringList{"/docs/a.docx", "/docs/a.docx"};
    }

    void addsWhatTheDialogReturns()
    {
        QFETCH(QStringList, picked);
        QFETCH(QStringList, expected);
        FakeDialogs dialogs;
        FakeListWindow form;
        // This earlier entry shows that picked files are appended after what the list holds rather
        // than replacing it.
        form.entries.append("/earlier.docx");
        AddFiles command(form, dialogs);
        // The fake dialog hands back this queued list when the command opens it; an empty list
        // plays the part of a cancel.
        dialogs.fileChoices << picked;
        command.PushButton1_Click();

        QCOMPARE(form.entries.entries(), QStringList{"/earlier.docx"} + expected);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(dialogs.fileDialogs.size(), 1);
        QCOMPARE(dialogs.fileDialogs[0].title, QString("Add File(s) - Hold Ctrl to select multiple files"));
        QCOMPARE(dialogs.fileDialogs[0].filter, QString("Docx (*.docx)|*.docx"));
        // The dialog's title, filter and size argument are checked on every row, the cancel row
        // included.
        QCOMPARE(dialogs.fileDialogs[0].maxFileSize, 30000);
    }

    void tooManyFilesShowsTheMessageAndAddsNothing()
    {
        FakeDialogs dialogs;
        FakeListWindow form;
        SetApplicationTitle("Vellum Cast");
        AddFiles command(form, dialogs);
        QStringList many;
        // Two thousand picks are enough to make the command refuse; the zero-padded numbers give
        // each pick a distinct name.
        for (int i = 0; i < 2000; ++i)
            many << QString("/docs/document number %1.docx").arg(i, 4, 10, QChar('0'));
        dialogs.fileChoices << many;
        command.PushButton1_Click();

        QCOMPARE(form.entries.count(), 0);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].kind, QString("information"));
        QCOMPARE(dialogs.shown[0].title, QString("Vellum"));
        QCOMPARE(dialogs.shown[0].text,
                 QString("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
    }
};

QTEST_MAIN(TestAddFiles)
#include "test_add_files.moc"
