/*
 * Checks ListedDocuments, an index built over a FileListModel whose replacedBy returns the listed
 * entry that a conversion output would overwrite: the output path itself or one of its numbered
 * page files. It also checks whether a path is listed at all. The data-driven rows pair an output
 * with a list and expect that entry, or an empty string. Other cases show three things. The index
 * matches folders reached through a link. It keeps following the model after it is built.
 * swapEntries moves persistent indexes along with their entries.
 */
#include "conversion/ListedDocuments.h"
#include "filelist/FileListModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestListedDocuments : public QObject {
    Q_OBJECT
private slots:
    void listedDocumentReplaced_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("endangered"); // "" for none
        // The first entry does not match, so the second, the output path itself, is the one
        // returned.
        QTest::newRow("the output is listed") << "/d/report.gif" << QStringList{"/d/a.docx", "/d/report.gif"}
                                              << "/d/report.gif";
        // Dot and dot-dot segments are resolved before comparing, yet the entry comes back spelled
        // as it stands in the list.
        QTest::newRow("another spelling") << "/d/report.gif" << QStringList{"/d/./x/../report.gif"}
                                          << "/d/./x/../report.gif";
        // An entry named as a page file of the output (name, underscore, page number) is
        // endangered too.
        QTest::newRow("a page file is listed") << "/d/report.gif" << QStringList{"/d/report_12.gif"}
                                               << "/d/report_12.gif";
        // A leading zero, a letter, or no digits after the underscore do not make a page number,
        // so none of these match.
        QTest::newRow("not a page number") << "/d/report.gif" << QStringList{"/d/report_02.gif", "/d/report_x.gif",
                                                                             "/d/report_.gif"}
                                           << "";
        // The same name in another folder, or the same stem with another extension, is a different
        // file.
        QTest::newRow("other folder") << "/d/report.gif" << QStringList{"/e/report.gif", "/d/report.docx"} << "";
        // Names are compared with case, so Report.gif is not report.gif.
        QTest::newRow("other case") << "/d/report.gif" << QStringList{"/d/Report.gif"} << "";
    }

    void listedDocumentReplaced()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, entries);
        QFETCH(QString, endangered);
        FileListModel model;
        model.append(entries);
        const ListedDocuments listed(model);
        // value_or turns "nothing replaced" into the empty string the rows use for none.
        QCOMPARE(listed.replacedBy(output).value_or(QString()), endangered);
    }

    // The output folder reached through a link is the listed document's folder.
    void folderReachedThroughALink()
    {
        // A real folder and a symbolic link to it give the same file two paths.
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(dir.filePath("real")));
        QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("link")));
        FileListModel model;
        model.append({dir.filePath("real/c.gif")});
        const ListedDocuments listed(model);
        // The entry is returned as listed, through "real", even though the output was named
        // through "link".
        QCOMPARE(listed.replacedBy(dir.filePath("link/c.gif")).value_or(QString()), dir.filePath("real/c.gif"));
        QVERIFY(listed.isListed(dir.filePath("link/c.gif")));
        QVERIFY(!listed.isListed(dir.filePath("link/d.gif")));
    }

    // The index follows every change of the list: appends, removals, exchanges, changed
    // texts and clearing.
    void followsTheList()
    {
        FileListModel model;
        model.append({"/d/a.docx", "/d/b.gif", "/d/c.docx"});
        // The index is built only once here, so every later check depends on it tracking the
        // model's changes.
        const ListedDocuments listed(model);
        QVERIFY(listed.replacedBy("/d/b.gif"));

        model.append({"/d/e_3.gif"});
        // Appended after construction, e_3.gif is found as page 3 of e.gif.
        QCOMPARE(listed.replacedBy("/d/e.gif").value_or(QString()), QString("/d/e_3.gif"));

        model.swapEntries(1, 3); // b.gif and e_3.gif change places
        model.remove(1);         // e_3.gif goes
        // After the exchange the rows are a, e_3, c, b, so removing row 1 drops e_3.gif and leaves
        // b.gif at row 2.
        QVERIFY(!listed.replacedBy("/d/e.gif"));
        QVERIFY(listed.replacedBy("/d/b.gif"));

        model.setEntry(2, "/d/f.gif"); // b.gif becomes f.gif
        QVERIFY(!listed.replacedBy("/d/b.gif"));
        QVERIFY(listed.replacedBy("/d/f.gif"));

        model.append({"/d/f.gif"}); // listed twice, removed once: still listed
        // Row 2 is the first f.gif. The copy appended at row 3 moves up and keeps the name in the
        // index.
        model.remove(2);
        QVERIFY(listed.replacedBy("/d/f.gif"));

        // Clearing empties the index, and later appends fill it again.
        model.clear();
        QVERIFY(!listed.replacedBy("/d/f.gif"));
        model.append({"/d/g.gif"});
        QVERIFY(listed.replacedBy("/d/g.gif"));
    }

    // Each row names two rows to exchange and the order of A to D expected afterwards.
    void exchangeMovesTheEntries_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("neighbours") << 1 << 2 << QStringList{"A", "C", "B", "D"};
        // Rows 0 and 3 trade places while B and C stay where they are; the next row gives the
        // higher row first.
        QTest::newRow("apart, downwards") << 0 << 3 << QStringList{"D", "B", "C", "A"};
        QTest::newRow("apart, upwards") << 3 << 1 << QStringList{"A", "D", "C", "B"};
        QTest::newRow("itself") << 2 << 2 << QStringList{"A", "B", "C", "D"};
    }

    void exchangeMovesTheEntries()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QStringList, expected);
        FileListModel model;
        model.append({"A", "B", "C", "D"});
        // Persistent indexes taken before the exchange check that the model reports the move, not
        // just rewrites texts.
        QList<QPersistentModelIndex> held;
        for (int row = 0; row < 4; ++row)
            held << QPersistentModelIndex(model.index(row));
        model.swapEntries(a, b);
        QCOMPARE(model.entries(), expected);
        for (int row = 0; row < 4; ++row) // every holder follows its entry
            QCOMPARE(held[row].data().toString(), QString(QChar('A' + row)));
    }
};

QTEST_GUILESS_MAIN(TestListedDocuments)
#include "test_listed_documents.moc"
