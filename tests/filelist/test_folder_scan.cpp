/*
 * Tests the folder scan that expands a list of starting folders into every folder below them and
 * collects the files that match a pattern. GetSubDirectories2016 grows the given list in place,
 * breadth first in listing order, and records failures in a StepLog; CollectFolderFiles runs the
 * scan, then lists each folder's files, hands each one to an optional callback as it is found, and
 * stops when a stop token is set. Folder entries end with a separator, as TreeFixture::element
 * builds them. Tests that rely on denied access run through withPermissionsEnforced and are
 * skipped when no unprivileged user is available.
 */
#include "filelist/FolderScan.h"
#include "filelist/StepLog.h"
#include "platform/FileAttributes.h"
#include "tests/filelist/OpenWatch.h"
#include "tests/filelist/TreeFixture.h"

#include <QtTest>


class TestFolderScan : public QObject {
    Q_OBJECT

    static QStringList scan(const QStringList& start, bool includeSubfolders = true)
    {
        QStringList folders = start;
        StepLog log;
        GetSubDirectories2016(folders, includeSubfolders, log);
        // QVERIFY returns from the function it is in, which must return void, so it runs inside a
        // lambda; a failure is still recorded for the test.
        [&] { QVERIFY(log.failures().isEmpty()); }();
        return folders;
    }

    static QStringList collect(const QString& folder, const QString& pattern)
    {
        StepLog scanLog;
        StepLog commandLog;
        // Both logs are discarded; only the collected paths are compared.
        return CollectFolderFiles(folder, pattern, scanLog, commandLog);
    }

private slots:
    void unsafeCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unsafe");
        QTest::newRow("plain") << "Letters 2021" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("accents") << QString::fromUtf8("Résumé ő ü") << false;
        QTest::newRow("no-break space (160)") << QString(QChar(160)) << false;
        QTest::newRow("question mark") << "why?" << true;
        QTest::newRow("control 1") << QString("a") + QChar(1) << true;
        QTest::newRow("control 31") << QString(QChar(31)) << true;
        QTest::newRow("delete 127") << QString(QChar(127)) << true;
        // The C1 controls 128 to 159 count as unsafe like the C0 controls and 127, while 160 just
        // above them does not.
        QTest::newRow("C1 control 133") << QString(QChar(133)) << true;
        QTest::newRow("C1 control 159") << QString(QChar(159)) << true;
        // Names are read as their bytes (pathFromNative): one that is not valid UTF-8 is a
        // name like any other, and U+FFFD a character like any other.
        QTest::newRow("not valid UTF-8") << pathFromNative("bad\xff") << false;
        // The replacement character is an ordinary character, unlike the raw byte it replaced in
        // the row above.
        QTest::newRow("replacement character") << QString::fromUtf8("bad\xff") << false;
    }

    void unsafeCharacters()
    {
        QFETCH(QString, name);
        QFETCH(bool, unsafe);
        QCOMPARE(HasUnsafeChars(name), unsafe);
    }

    void folderWithoutSubfoldersIsTheOnlyElement()
    {
        TreeFixture tree;
        tree.touch("a.docx");
        // The starting folder is always the first element, and files alone add nothing.
        QCOMPARE(scan({tree.element("")}), QStringList{tree.element("")});
    }

    void breadthFirstInListingOrder()
    {
        TreeFixture tree;
        for (const char* folder : {"A/B/D", "A/C/E", "A/C/F", "A/B/D/G"})
            tree.mkdir(folder);
        const QStringList result = scan({tree.element("A")});

        // Listing order is the order the folder is read in, not sorted, so the expected list is
        // built from the same reads.
        QStringList expected{tree.element("A")};
        const QStringList level1 = TreeFixture::listingOrder(tree.path("A"));
        for (const QString& name : level1)
            expected << tree.element("A/" + name);
        for (const QString& parent : level1)
            for (const QString& name : TreeFixture::listingOrder(tree.path("A/" + parent)))
                expected << tree.element("A/" + parent + "/" + name);
        // G is three levels down and so comes after all of the second level.
        expected << tree.element("A/B/D/G");
        QCOMPARE(result, expected);
    }

    void directSubfoldersOnly()
    {
        TreeFixture tree;
        tree.mkdir("A/B/D");
        // With subfolders turned off only the direct children are added; D is not.
        QCOMPARE(scan({tree.element("A")}, false), QStringList({tree.element("A"), tree.element("A/B")}));
    }

    void hiddenFolderIsReportedAndEntered()
    {
        TreeFixture tree;
        tree.mkdir("A/.hidden/inner");
        QCOMPARE(scan({tree.element("A")}),
                 QStringList({tree.element("A"), tree.element("A/.hidden"), tree.element("A/.hidden/inner")}));
    }

    // Each fixture puts one folder that must be left out, with a folder inside it, next to
    // an ordinary one: neither it nor anything below it is reported, the sibling is scanned.
    void skippedFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("question mark") << "question";
        QTest::newRow("control character") << "control";
        QTest::newRow("link loop") << "loop";
        QTest::newRow("unreadable") << "unreadable";
    }

    void skippedFolders()
    {
        QFETCH(QString, kind);
        TreeFixture tree;
        tree.mkdir("A/ok/sub");
        if (kind == "question") {
            tree.mkdir("A/what?/inner");
        } else if (kind == "control") {
            tree.mkdir(QString("A/tab") + QChar(9) + "name/inner");
        } else if (kind == "loop") {
            tree.link(tree.path("A"), "A/ok/loop");
        } else if (kind == "unreadable") {
            tree.mkdir("A/locked/inner");
            tree.lock("A/locked");
        }
        // The optional result is empty when the scan could not run as an unprivileged user.
        const auto result = tree.withPermissionsEnforced([&] { return scan({tree.element("A")}); });
        if (!result)
            QSKIP("no unprivileged user can reach the test folder");
        // Each skipped kind leaves only A and the ok branch; the loop case also shows the link
        // back to A is not followed.
        QCOMPARE(*result, QStringList({tree.element("A"), tree.element("A/ok"), tree.element("A/ok/sub")}));
    }

    // A folder or file whose name is not valid UTF-8 is entered and collected like any
    // other: its entry's text gives back the bytes of its name, so the file is reached.
    void namesThatAreNotUtf8AreTakenAsTheyAre()
    {
        TreeFixture tree;
        tree.touch("A/caf\u00e9.docx");
        tree.touchRaw("A", "caf\xe9.docx");
        tree.mkdirRaw("A", "d\xe9p");
        tree.touchRaw("A", "d\xe9p/inner.docx");
        tree.mkdirRaw("A", "d\xe9p/sub\xff");
        const QString top = tree.path("A");
        const QString folder = top + "/" + pathFromNative("d\xe9p");
        // The raw bytes come back through pathFromNative in each folder entry, including the
        // sub\xff folder below the one that is not valid UTF-8.
        QCOMPARE(scan({top + "/"}), QStringList({top + "/", folder + "/", folder + "/" + pathFromNative("sub\xff") + "/"}));

        QStringList found = collect(top, "*.docx");
        found.sort();
        QStringList expected{top + "/" + pathFromNative("caf\xe9.docx"), top + "/caf\u00e9.docx", folder + "/inner.docx"};
        expected.sort();
        QCOMPARE(found, expected);
        for (const QString& entry : std::as_const(found)) {
            struct stat st {};
            // Turning each collected entry back into bytes with nativePath must reach a regular
            // file, proving no name was altered on the way.
            QVERIFY2(::stat(nativePath(entry).constData(), &st) == 0 && S_ISREG(st.st_mode), qPrintable(shownPath(entry)));
        }
    }

    void deniedStartingFolderIsRemoved()
    {
        TreeFixture tree;
        tree.mkdir("locked/inner");
        tree.mkdir("open");
        tree.lock("locked");
        const auto result = tree.withPermissionsEnforced([&] { return scan({tree.element("locked"), tree.element("open")}); });
        if (!result)
            QSKIP("no unprivileged user can reach the test folder");
        // The folder that cannot be read is removed from the starting list, not just left
        // unexpanded.
        QCOMPARE(*result, QStringList{tree.element("open")});
    }

    void startingElementThatIsNoFolderStays()
    {
        TreeFixture tree;
        tree.touch("file");
        QCOMPARE(scan({tree.element("file")}), QStringList{tree.element("file")});
        // A starting element that is a file or missing is kept as given and is not an error.
        QCOMPARE(scan({tree.element("missing")}), QStringList{tree.element("missing")});
    }

    void longPathIsKeptButNotEntered()
    {
        TreeFixture tree;
        // Two levels stay under the limit; the third crosses it.
        const int room = FolderLengthLimit - int(tree.element("").size());
        const QString first = QString(room / 2, 'a');
        const QString second = QString(room - first.size() - 3, 'b'); // first/second/ is 2 short of the limit
        const QString third = "cc";                                   // first/second/cc/ is at the limit
        tree.mkdir(first + "/" + second + "/" + third + "/inner");
        QCOMPARE(tree.element(first + "/" + second).size(), FolderLengthLimit - 1);
        // With S the length of element(""), the first two names fill room - 3 characters and two
        // separators give FolderLengthLimit - 1; cc and its separator add 3 more, giving
        // FolderLengthLimit + 2.
        QCOMPARE(tree.element(first + "/" + second + "/" + third).size(), FolderLengthLimit + 2);

        QCOMPARE(scan({tree.element("")}), QStringList({tree.element(""), tree.element(first),
                                                        tree.element(first + "/" + second),
                                                        tree.element(first + "/" + second + "/" + third)}));

        // Its own files are listed all the same; those below it are not.
        const QString deep = first + "/" + second + "/" + third;
        tree.touch(deep + "/kept.docx");
        tree.touch(deep + "/inner/lost.docx");
        // Only the folder over the limit has its files listed; inner is never reached, so
        // lost.docx is missing.
        QCOMPARE(collect(tree.top(), "*.docx"), QStringList{tree.path(deep + "/kept.docx")});
    }

    void collectedFilesFollowTheScanAndSkipRules()
    {
        TreeFixture tree;
        tree.touch("A/a.docx");
        tree.touch("A/B.DOCX");
        tree.touch("A/~$a.docx");
        tree.touch("A/.hidden.docx");                                  // hidden + archive: left out
        tree.touch("A/.hidden-readonly.docx", QFile::ReadOwner);       // hidden + read-only + archive: added
        tree.touch("A/notes.txt");
        tree.link(tree.path("A/nowhere"), "A/dangling.docx");          // cannot be opened
        tree.link(tree.path("A/a.docx"), "A/link.docx");
        tree.touch("A/sub/c.docx");
        tree.touch("A/sub/deeper/d.docx");
        tree.touch("A/folder.docx/e.docx");

        const QStringList docx = collect(tree.path("A"), "*.docx");
        const QStringList own{tree.path("A/a.docx"), tree.path("A/B.DOCX"), tree.path("A/.hidden-readonly.docx"),
                              tree.path("A/link.docx")};
        // The seven are the four own files, one file from each of sub and folder.docx, and d.docx
        // one level deeper; ~$a.docx, .hidden.docx and the dangling link are not among them.
        QCOMPARE(docx.size(), 7);
        // The folder's own files come first, in an order the test does not fix.
        QCOMPARE(QSet<QString>(docx.begin(), docx.begin() + 4), QSet<QString>(own.begin(), own.end()));
        QStringList below;
        for (const QString& name : TreeFixture::listingOrder(tree.path("A")))
            below << tree.path("A/" + name + (name == "sub" ? "/c.docx" : "/e.docx"));
        below << tree.path("A/sub/deeper/d.docx");
        // Files of subfolders follow in scan order: the direct subfolders in listing order, then
        // the deeper one.
        QCOMPARE(docx.mid(4), below);

        // The first five entries are A's own files, and with "*.*" notes.txt joins them.
        QStringList all = collect(tree.path("A"), "*.*").mid(0, 5);
        all.sort();
        QCOMPARE(all, QStringList({tree.path("A/.hidden-readonly.docx"), tree.path("A/B.DOCX"), tree.path("A/a.docx"),
                                   tree.path("A/link.docx"), tree.path("A/notes.txt")}));
    }

    // Pipes, sockets and device files in a scanned tree are no documents, and the scan
    // never opens them (a dropped /dev is a tree like any other).
    // Each entry is handed on as soon as the scan meets it: a document put into a folder the
    // scan has not reached yet, in answer to the first entry, is found too, in its place.
    void entriesAreHandedOnAsTheScanGoes()
    {
        TreeFixture tree;
        tree.touch("A/top.docx");
        tree.touch("A/B/b.docx");
        tree.mkdir("A/B/D");
        tree.touch("A/C/c.docx");
        StepLog scanLog;
        StepLog commandLog;
        QStringList handed;
        CollectFolderFiles(tree.path("A"), "*.docx", scanLog, commandLog, [&](const QString& entry) {
            if (handed.isEmpty())
                tree.touch("A/B/D/late.docx");
            handed << entry;
        });
        QCOMPARE(handed.value(0), tree.path("A/top.docx"));
        // Entries 1 and 2 are the files in B and C, so the file made while the first entry was
        // handed on turns up fourth, when D is reached.
        QCOMPARE(handed.value(3), tree.path("A/B/D/late.docx"));
        // A fresh collect finds the same files in the same order as those handed on while
        // scanning.
        QCOMPARE(handed, collect(tree.path("A"), "*.docx"));
        QVERIFY(scanLog.failures().isEmpty() && commandLog.failures().isEmpty());
    }

    void onlyRegularFilesAreCollected()
    {
        TreeFixture tree;
        tree.touch("A/a.docx");
        QVERIFY(!tree.fifo("A/pipe.docx").isEmpty());
        tree.socket("A/socket.docx");
        tree.device("A/device.docx");
        tree.link("/dev/null", "A/null.docx");
        tree.touch("A/sub/b.docx");
        QVERIFY(!tree.fifo("A/sub/pipe.docx").isEmpty());
        tree.link(tree.path("A/sub/pipe.docx"), "A/sub/to-pipe.docx");
        OpenWatch watch;
        QVERIFY(watch.watch(tree.path("A")));
        QVERIFY(watch.watch(tree.path("A/sub")));
        // With either pattern, the pipes, socket, device file, the link to /dev/null and the link
        // to a pipe are all left out.
        for (const QString pattern : {"*.docx", "*.*"})
            QCOMPARE(collect(tree.path("A"), pattern), QStringList({tree.path("A/a.docx"), tree.path("A/sub/b.docx")}));
        QStringList opened = watch.opened();
        opened.removeDuplicates();
        opened.removeAll("a.docx");
        opened.removeAll("b.docx");
        // After dropping the two documents and the subfolder, the remaining opens would be entries
        // that are not regular files.
        opened.removeAll("sub"); // the folder itself, to list it
        QCOMPARE(opened, QStringList());
    }

    void unreadableFileIsLeftOut()
    {
        TreeFixture tree;
        // Write permission alone does not allow reading, so this file must be left out once
        // permissions are enforced.
        tree.touch("A/locked.docx", QFile::WriteOwner);
        tree.touch("A/open.docx");
        const auto result = tree.withPermissionsEnforced([&] { return collect(tree.path("A"), "*.docx"); });
        if (!result)
            QSKIP("no unprivileged user can reach the test folder");
        QCOMPARE(*result, QStringList{tree.path("A/open.docx")});
    }

    void doubledSeparatorsAreCollapsed()
    {
        // A chosen root folder gives a doubled separator after it ("/" + "/"); the entries
        // come out with single ones.
        TreeFixture tree;
        tree.touch("A/sub/a.docx");
        // The path with a trailing separator gives the entry with a single separator after A.
        QCOMPARE(collect(tree.path("A") + "/", "*.docx"), QStringList{tree.path("A/sub/a.docx")});
    }

    void stopRequestEndsTheScan()
    {
        TreeFixture tree;
        tree.touch("A/sub/a.docx");
        std::stop_source stop;
        // The stop is requested before the scan starts, so it must return no entries at all.
        stop.request_stop();
        StepLog scanLog;
        StepLog commandLog;
        QVERIFY(CollectFolderFiles(tree.path("A"), "*.docx", scanLog, commandLog, stop.get_token()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFolderScan)
#include "test_folder_scan.moc"
