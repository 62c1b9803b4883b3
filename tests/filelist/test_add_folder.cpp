/*
 * Tests the AddFolder command through a real Form1 whose buttons are wired to it and to the list
 * commands, with fake dialogs supplying the folder choice. Pressing the fourth button asks for a
 * folder, starting at the remembered LastFolder setting. A chosen folder is stored, the pointer
 * turns to the wait shape, and a background scan fills the list until scanFinished is emitted. The
 * tests check the order documents arrive in, that the list grows while the scan runs, and that
 * destroying the window mid-scan ends the scan.
 */
#include "app/Form1.h"
#include "app/Wiring.h"
#include "common/Settings.h"
#include "filelist/AddFolder.h"
#include "filelist/FileListCommands.h"
#include "filelist/FileListView.h"
#include "tests/filelist/TreeFixture.h"
#include "tests/support/FakeDialogs.h"

#include "filelist/FolderScan.h"
#include "filelist/StepLog.h"

#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

class TestAddFolder : public QObject {
    Q_OBJECT

    struct Fixture {
        FakeDialogs dialogs;
        Settings settings;
        Form1 form;
        FileListCommands listCommands{form, dialogs};
        AddFolder command{form, dialogs, settings};
        // Records each scanFinished so a test can wait for the background scan to end; wait()
        // returns false if the signal does not come in time.
        QSignalSpy finished{&command, &AddFolder::scanFinished};

        Fixture()
        {
            // Both command objects are connected to the same form, so the Clear List button and
            // the Add Folder button act on one list within a test.
            connectControls(form, listCommands);
            connectControls(form, command);
        }

        QStringList entries() const { return form.ListView1->entries(); }
    };

private slots:
    void init()
    {
        // Every test starts from the same remembered folder, written through a separate Settings
        // object and read back through the fixture's own.
        Settings().WriteSetting("LastFolder", "/remembered");
    }

    void cancelChangesNothing()
    {
        Fixture f;
        f.form.PushButton4->click();
        QCOMPARE(f.dialogs.folderStarts, QStringList{"/remembered"});
        QCOMPARE(f.dialogs.folderTitles, QStringList{"Please select folder:"});
        QCOMPARE(f.settings.ReadSetting("LastFolder", QString()), QString("/remembered"));
        QCOMPARE(f.form.MousePointer(), int(Form1::Default));
        // This short wait must time out, because a cancelled dialog starts no scan.
        QVERIFY(!f.finished.wait(50));
        QCOMPARE(f.form.ListView1->count(), 0);
    }

    void scanAddsDocumentsLevelByLevelUnderTheWaitPointer()
    {
        TreeFixture tree;
        tree.touch("A/top.docx");
        // The ~$ lock name, the hidden name and the non-.docx file are planted to be left out; the
        // expected list holds only the plain .docx files.
        tree.touch("A/~$top.docx");
        tree.touch("A/.hidden.docx");
        tree.touch("A/notes.txt");
        tree.touch("A/B/D/deep.docx");
        tree.touch("A/B/b.docx");
        tree.touch("A/C/c.docx");
        Fixture f;
        f.form.ListView1->append("/earlier.docx");
        f.dialogs.folderChoices << tree.path("A");
        f.form.PushButton4->click();

        QCOMPARE(f.settings.ReadSetting("LastFolder", QString()), tree.path("A"));
        QCOMPARE(f.form.MousePointer(), int(Form1::Wait));
        // The earlier entry survives Clear List pressed mid-scan, which shows that clearing is
        // held off while the scan runs.
        f.form.PushButton3->click(); // "Clear List" waits while the scan runs
        QCOMPARE(f.entries(), QStringList{"/earlier.docx"});

        QVERIFY(f.finished.wait());
        QCOMPARE(f.form.MousePointer(), int(Form1::Default));
        QStringList expected{"/earlier.docx", tree.path("A/top.docx")};
        // Subfolders B and C come in whatever order the file system lists them, each adding its
        // own document named after it in lower case. The deeper D level follows them.
        for (const QString& name : TreeFixture::listingOrder(tree.path("A")))
            expected << tree.path("A/" + name + "/" + name.toLower() + ".docx");
        expected << tree.path("A/B/D/deep.docx");
        QCOMPARE(f.entries(), expected);
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    // The documents found are listed while the scan goes on, not when it ends, and they end
    // up in the order of the whole collection listed at once.
    void documentsAppearWhileTheScanRuns()
    {
        TreeFixture tree;
        tree.touch("A/top.docx");
        tree.touch("A/second.docx");
        for (int i = 0; i < 30; ++i)
            tree.touch(QString("A/d%1/e%1/f%1.docx").arg(i));
        Fixture f;
        f.form.ListView1->append("/earlier.docx");
        // The scan waits after its second entry until the test lets it go on.
        QSemaphore release;
        std::atomic<int> found{0};
        // The hook runs for each entry the scan finds. On the second entry it blocks for up to 20
        // seconds on a semaphore that holds no token until the test releases one.
        f.command.setScanHook([&](const QString&) {
            if (++found == 2)
                release.tryAcquire(1, 20000);
        });
        f.dialogs.folderChoices << tree.path("A");
        f.form.PushButton4->click();

        // Three rows means the earlier entry plus the two documents found before the hook blocked,
        // all shown before scanFinished.
        QTRY_COMPARE(f.form.ListView1->count(), 3);
        QCOMPARE(f.finished.count(), 0);
        QCOMPARE(f.form.MousePointer(), int(Form1::Wait));
        release.release();
        QVERIFY(f.finished.wait());
        QCOMPARE(f.form.MousePointer(), int(Form1::Default));

        StepLog scanLog;
        StepLog commandLog;
        // Collecting the same folder in one call gives the reference order: 2 top-level documents
        // plus 30 nested ones make 32.
        const QStringList atOnce = CollectFolderFiles(tree.path("A"), "*.docx", scanLog, commandLog);
        QCOMPARE(atOnce.size(), 32);
        QCOMPARE(f.entries(), QStringList{"/earlier.docx"} + atOnce);
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    void emptyFolderIsStillRemembered()
    {
        TreeFixture tree;
        tree.mkdir("empty");
        Fixture f;
        f.dialogs.folderChoices << tree.path("empty");
        f.form.PushButton4->click();
        QVERIFY(f.finished.wait());
        // Even when nothing is found, the chosen folder becomes the next starting point.
        QCOMPARE(f.settings.ReadSetting("LastFolder", QString()), tree.path("empty"));
        QCOMPARE(f.form.ListView1->count(), 0);
        QCOMPARE(f.form.MousePointer(), int(Form1::Default));
    }

    void addingTwiceListsTwice()
    {
        TreeFixture tree;
        tree.touch("A/a.docx");
        Fixture f;
        f.dialogs.folderChoices << tree.path("A") << tree.path("A");
        f.form.PushButton4->click();
        QVERIFY(f.finished.wait());
        f.form.PushButton4->click();
        // The second dialog opens at the folder chosen through the first.
        QCOMPARE(f.dialogs.folderStarts.last(), tree.path("A"));
        QVERIFY(f.finished.wait());
        QCOMPARE(f.entries(), QStringList({tree.path("A/a.docx"), tree.path("A/a.docx")}));
    }

    void closingDuringAScanEndsIt()
    {
        TreeFixture tree;
        for (int i = 0; i < 200; ++i)
            tree.touch(QString("A/d%1/e%1/f.docx").arg(i));
        auto f = std::make_unique<Fixture>();
        f->dialogs.folderChoices << tree.path("A");
        f->form.PushButton4->click();
        // The brief wait afterwards runs the event loop, so anything the scan still tried to
        // deliver to the destroyed window would surface within this test.
        f.reset(); // the window goes while its scan runs: the scan stops, nothing is left running
        QTest::qWait(20);
    }
};

QTEST_MAIN(TestAddFolder)
#include "test_add_folder.moc"
