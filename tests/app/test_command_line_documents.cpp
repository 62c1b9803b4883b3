/*
 * Tests CommandLineDocuments, which takes the paths named at start-up and lists them in
 * FileListView through the window's FileDrops and AddFolder, emitting finished when all are dealt
 * with. Window builds these parts as the program wires them, with fake dialogs and a settings
 * store that is cleared before each test. Each test makes a file tree with TreeFixture, adds its
 * paths and waits for finished, then checks the list's entries, the mouse pointer, the dialogs
 * shown and the last-folder setting.
 */
#include "app/CommandLineDocuments.h"
#include "app/Form1.h"
#include "common/Settings.h"
#include "filelist/AddFolder.h"
#include "filelist/FileDrops.h"
#include "filelist/FileListView.h"
#include "tests/filelist/TreeFixture.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/SettingsStore.h"

#include <QSignalSpy>
#include <QtTest>

class TestCommandLineDocuments : public QObject {
    Q_OBJECT

    // The window with the list's adders, as the program wires them.
    struct Window {
        FakeDialogs dialogs;
        Settings settings;
        Form1 form;
        // Members are built in declaration order, so dialogs, settings and form must come before
        // the adders that keep references to them, and the spy must follow documents.
        FileDrops drops{form, dialogs};
        AddFolder folders{form, dialogs, settings};
        CommandLineDocuments documents{drops, folders};
        QSignalSpy finished{&documents, &CommandLineDocuments::finished};

        // Lists the paths and waits until all of them are dealt with.
        bool add(const QStringList& paths)
        {
            documents.add(paths);
            // finished may already have been emitted inside add, when waiting would only time out;
            // otherwise the event loop runs for up to ten seconds, and false means it never came.
            return finished.count() == 1 || finished.wait(10000);
        }
    };

private slots:
    // Clears the stored settings so that a last folder written by one test cannot reach the next.
    void init() { clearSettingsStore(); }

    // Arguments and entries name paths relative to the tree's top folder.
    void listsInOrder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("entries");

        QTest::newRow("files in the order given") << QStringList{"b.docx", "a.docx", "c.docx"}
                                                  << QStringList{"b.docx", "a.docx", "c.docx"};
        // The folder's text file, lock file and .odt are skipped, and the folder's own document
        // comes before the one in its subfolder.
        QTest::newRow("a folder's documents, level by level, without others")
            << QStringList{"docs"} << QStringList{"docs/top.docx", "docs/sub/deep.docx"};
        QTest::newRow("files around a folder keep their places")
            << QStringList{"b.docx", "docs", "a.docx"}
            << QStringList{"b.docx", "docs/top.docx", "docs/sub/deep.docx", "a.docx"};
        // Each folder is scanned on its own, so deep.docx is listed twice.
        QTest::newRow("two folders one after the other")
            << QStringList{"docs/sub", "docs"}
            << QStringList{"docs/sub/deep.docx", "docs/top.docx", "docs/sub/deep.docx"};
        QTest::newRow("a missing path is left out") << QStringList{"a.docx", "gone.docx", "b.docx"}
                                                    << QStringList{"a.docx", "b.docx"};
        QTest::newRow("a named file of another type is listed, as from a drop")
            << QStringList{"notes.txt"} << QStringList{"notes.txt"};
        QTest::newRow("a named lock file is listed, as from a drop")
            << QStringList{"docs/~$top.docx"} << QStringList{"docs/~$top.docx"};
        QTest::newRow("twice named, twice listed") << QStringList{"a.docx", "a.docx"}
                                                   << QStringList{"a.docx", "a.docx"};
        // "empty" is made with mkdir, so it exists but holds no document.
        QTest::newRow("a folder without documents adds nothing") << QStringList{"empty", "a.docx"}
                                                                 << QStringList{"a.docx"};
        QTest::newRow("nothing") << QStringList{} << QStringList{};
    }

    void listsInOrder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, entries);

        TreeFixture tree;
        // The other types and the lock file let the rows show what a folder scan skips and a named
        // file keeps.
        for (const char* file : {"a.docx", "b.docx", "c.docx", "notes.txt", "docs/top.docx", "docs/readme.txt",
                                 "docs/~$top.docx", "docs/sub/deep.docx", "docs/sub/deep.odt"})
            tree.touch(file);
        tree.mkdir("empty");
        QStringList paths;
        for (const QString& argument : arguments)
            paths << tree.path(argument);
        QStringList expected;
        for (const QString& entry : entries)
            expected << tree.path(entry);

        Window window;
        QVERIFY(window.add(paths));
        QCOMPARE(window.form.ListView1->entries(), expected);
        // One finished signal for the whole list, however many paths it holds.
        QCOMPARE(window.finished.count(), 1);
        // The pointer is back to normal once the listing is over.
        QCOMPARE(window.form.MousePointer(), Form1::Default);
        // No dialog appears, not even for the missing path.
        QVERIFY(window.dialogs.texts().isEmpty());
    }

    // A folder scan of the command line answers like "Add All Docx Files In Folder", but the
    // folder chosen last by the user stays as it was.
    void folderLeavesTheLastFolderAlone()
    {
        TreeFixture tree;
        tree.touch("docs/a.docx");
        Window window;
        // A different folder is stored first so that any change to it would show.
        window.settings.WriteSetting(SettingKey::LastFolder, "/somewhere/else");
        QVERIFY(window.add({tree.path("docs")}));
        QCOMPARE(window.form.ListView1->entries(), QStringList{tree.path("docs/a.docx")});
        QCOMPARE(window.settings.ReadSetting(SettingKey::LastFolder, QString()), QString("/somewhere/else"));
    }

    // The user's own drops and scans during the start-up listing are not taken for its own:
    // the command line's entries still come in their order.
    void entriesAddedMeanwhileStayInTheList()
    {
        TreeFixture tree;
        tree.touch("a.docx");
        tree.touch("docs/b.docx");
        tree.touch("c.docx");
        Window window;
        // Not waited for, so the drop below arrives while this listing is still going on.
        window.documents.add({tree.path("a.docx"), tree.path("docs"), tree.path("c.docx")});
        window.drops.ListView1_OLEDragDrop({tree.path("c.docx")}); // while the folder is scanned
        QVERIFY(window.finished.count() == 1 || window.finished.wait(10000));
        const QStringList entries = window.form.ListView1->entries();
        // Three entries from the command line plus the dropped copy of c.docx.
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries.count(tree.path("c.docx")), 2);
        QVERIFY(entries.indexOf(tree.path("a.docx")) < entries.indexOf(tree.path("docs/b.docx")));
        // The dropped copy's place is not fixed, so only the last c.docx has to come after
        // docs/b.docx.
        QVERIFY(entries.indexOf(tree.path("docs/b.docx")) < entries.lastIndexOf(tree.path("c.docx")));
    }
};

// QTEST_MAIN builds a full application, which the form's widgets need.
QTEST_MAIN(TestCommandLineDocuments)
#include "test_command_line_documents.moc"
