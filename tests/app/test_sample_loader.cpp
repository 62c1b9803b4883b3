/*
 * Checks the sample loader. LoadSamples reads the scrambled record of sample paths kept under the
 * Snapshot setting, appends to a FileListView each path that still exists and is not already
 * listed, then asks whether to open the sample folder. FakeDialogs and FakeShell record what would
 * have been shown and opened. Each test starts with an empty settings store and no Samples folder
 * under a temporary program folder, so RecordSamples sees only the files the test makes.
 */
#include "common/ApplicationTitle.h"
#include "app/Form1.h"
#include "app/SampleLoader.h"
#include "app/SampleRecord.h"
#include "common/Settings.h"
#include "filelist/FileListView.h"
#include "platform/ProgramFolder.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeShell.h"
#include "tests/support/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The exact question expected on every load, whatever was added.
const QString Question = "Would you like this software to open the folder where these sample files are stored "
                         "(so that you can view them before working with them)?";

// FileListView rows are read with 1-based indexes, from 1 to count().
QStringList entries(const FileListView& list)
{
    QStringList texts;
    for (int i = 1; i <= list.count(); ++i)
        texts << list.text(i);
    return texts;
}

} // namespace

class TestSampleLoader : public QObject {
    Q_OBJECT

    QTemporaryDir program_;
    // One Settings object serves every test; init clears the store behind it.
    Settings settings_;

    QString sample(const QString& name) const { return program_.filePath("Samples/" + name); }

    void makeSamples(const QStringList& names)
    {
        QVERIFY(QDir().mkpath(program_.filePath("Samples")));
        for (const QString& name : names) {
            // Opening for writing creates an empty file; only its existence matters, not its
            // content.
            QFile f(sample(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

private slots:
    void init()
    {
        clearSettingsStore();
        // Only Samples is removed each time; the temporary program folder itself lasts for the
        // whole run.
        QDir(program_.filePath("Samples")).removeRecursively();
        // Points the program folder at the temporary directory, so that RecordSamples and the
        // loader look there.
        overrideProgramFolder(program_.path());
    }

    // An empty path undoes the override after the last test.
    void cleanupTestCase() { overrideProgramFolder(QString()); }

    void addsRecordedSamplesOnceAndAsksEveryTime()
    {
        makeSamples({"a.docx", "b.docx"});
        RecordSamples(settings_);
        FileListView list;
        FakeDialogs dialogs;
        FakeShell shell;

        LoadSamples(list, settings_, dialogs, shell, nullptr);
        QStringList loaded = entries(list);
        // Sorted because the record follows the folder listing's order, which the test does not
        // fix.
        loaded.sort();
        QCOMPARE(loaded, QStringList({sample("a.docx"), sample("b.docx")}));

        // A second load adds nothing, since both paths are already listed, but it asks the
        // question again, so two dialogs are shown in all.
        LoadSamples(list, settings_, dialogs, shell, nullptr);
        QCOMPARE(list.count(), 2);
        QCOMPARE(dialogs.shown.size(), 2);
        for (const FakeDialogs::Shown& shown : dialogs.shown) {
            QCOMPARE(shown.kind, QString("question"));
            QCOMPARE(shown.title, ApplicationTitle());
            QCOMPARE(shown.text, Question);
        }
        // With no answers queued, the dialogs answer No, so nothing is opened.
        QVERIFY(shell.opened.isEmpty()); // answered No
    }

    void skipsListedAndVanishedFilesInRecordOrder()
    {
        makeSamples({"a.docx", "b.docx", "c.docx", "notes.txt"});
        // The record is written by hand in the order c, a, b, notes, so the result shows record
        // order rather than listing order; notes.txt shows that a file of any kind is added.
        const QString record = QStringList({sample("c.docx"), sample("a.docx"), sample("b.docx"), sample("notes.txt")}).join('|');
        settings_.WriteSetting(SettingKey::Snapshot, ScrambledRecord(record));
        // b.docx is deleted after recording, so it must be skipped. late.docx exists but was never
        // recorded, so it must not appear.
        QVERIFY(QFile::remove(sample("b.docx")));
        makeSamples({"late.docx"}); // not in the record
        FileListView list;
        list.append(sample("a.docx"));
        // a.docx is already listed and is skipped as a duplicate. c.docx is still added, because
        // the comparison with C.DOCX is case-sensitive.
        list.append(sample("C.DOCX")); // another text: case matters
        FakeDialogs dialogs;
        FakeShell shell;

        LoadSamples(list, settings_, dialogs, shell, nullptr);
        // The expected list holds the two earlier entries, then c.docx and notes.txt appended in
        // record order.
        QCOMPARE(entries(list), QStringList({sample("a.docx"), sample("C.DOCX"), sample("c.docx"), sample("notes.txt")}));
        QCOMPARE(dialogs.shown.size(), 1);
    }

    void withoutUsableRecordAddsNothingButStillAsks_data()
    {
        QTest::addColumn<bool>("recordStored");
        // With nothing stored, the record reads as the text False, which must yield no paths.
        QTest::newRow("no record (reads as False)") << false;
        QTest::newRow("empty record") << true;
    }

    void withoutUsableRecordAddsNothingButStillAsks()
    {
        QFETCH(bool, recordStored);
        if (recordStored)
            settings_.WriteSetting(SettingKey::Snapshot, QString());
        FileListView list;
        FakeDialogs dialogs;
        FakeShell shell;
        LoadSamples(list, settings_, dialogs, shell, nullptr);
        QCOMPARE(list.count(), 0);
        // In both cases the question is still asked, exactly once.
        QCOMPARE(dialogs.texts(), QStringList({Question}));
    }

    void yesOpensTheSampleFolder()
    {
        makeSamples({"a.docx"});
        RecordSamples(settings_);
        FileListView list;
        FakeDialogs dialogs;
        dialogs.answers << true;
        FakeShell shell;
        // Opening the folder fails, yet the load finishes with no extra dialog.
        shell.succeeds = false; // a failure to open is ignored
        LoadSamples(list, settings_, dialogs, shell, nullptr);
        // The folder is opened as a file URL that ends with a slash.
        QCOMPARE(shell.opened, QList<QUrl>({QUrl::fromLocalFile(program_.filePath("Samples") + "/")}));
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(list.count(), 1);
    }

    void listHasText()
    {
        FileListView list;
        // ListHasText compares exactly: both case and a trailing blank make a different text.
        QVERIFY(!ListHasText(list, "/a.docx"));
        list.append("/a.docx");
        list.append("/b.docx");
        QVERIFY(ListHasText(list, "/a.docx"));
        QVERIFY(ListHasText(list, "/b.docx"));
        QVERIFY(!ListHasText(list, "/A.docx"));
        QVERIFY(!ListHasText(list, "/a.docx "));
    }

    void buttonLoadsIntoTheWindowsList()
    {
        makeSamples({"a.docx"});
        RecordSamples(settings_);
        Form1 form;
        FakeDialogs dialogs;
        FakeShell shell;
        // The loader connects PushButton5 to loading into the form's list, so it must still exist
        // when the click comes.
        SampleLoader loader(form, dialogs, settings_, shell);
        form.PushButton5->click();
        QCOMPARE(entries(*form.ListView1), QStringList({sample("a.docx")}));
        QCOMPARE(dialogs.texts(), QStringList({Question}));
    }
};

QTEST_MAIN(TestSampleLoader)
#include "test_sample_loader.moc"
