/*
 * Drives the file list of a shown main window with synthetic mouse and key events and checks what
 * each gesture does to its entries. ListFixture builds the window, connects its controls to
 * FileListCommands with fake dialogs, and delivers events to the list's viewport. The tests cover
 * reordering by dragging, drags that leave the list, scrolling near the edges, removal by key,
 * double-click or the clear button, the drag cursor read from the program folder, column set-up,
 * and out-of-range text lookups. Entry numbers in these tests start at 1, matching the list's own
 * indexes.
 */
#include "app/Form1.h"
#include "app/Wiring.h"
#include "filelist/FileListCommands.h"
#include "filelist/FileListView.h"
#include "platform/ProgramFolder.h"
#include "tests/support/FakeDialogs.h"

#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

// The list inside a shown main window, with the list's commands attached; mouse and keys
// go to the list's viewport as the window system would deliver them.
class ListFixture {
public:
    // The entries are appended before the window is shown, so the waits below see a list that
    // already holds all of them.
    explicit ListFixture(const QStringList& entries)
    {
        for (const QString& e : entries)
            list->append(e);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    QStringList entries() const { return list->entries(); }
    // Entry i is 1-based, so it maps to model row i - 1; the point is in viewport coordinates,
    // ready for mouse().
    QPoint centreOf(int i) const { return list->visualRect(list->model()->index(i - 1, 0)).center(); }
    // Three row heights below the last entry's centre lands in the empty area under the entries,
    // provided the list is shorter than its viewport.
    QPoint belowTheLast() const { return centreOf(list->count()) + QPoint(0, 3 * rowHeight()); }
    int rowHeight() const { return list->visualRect(list->model()->index(0, 0)).height(); }

    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons held)
    {
        // A move event carries no button of its own, only the held buttons; a press or release
        // names the left button as the one that changed.
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &event);
    }
    void press(const QPoint& at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void move(const QPoint& at) { mouse(QEvent::MouseMove, at, Qt::LeftButton); }
    void release(const QPoint& at) { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void doubleClick(const QPoint& at)
    {
        // Follows the order a real double-click arrives in: press, release, double-click event,
        // release.
        press(at);
        release(at);
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        release(at);
    }
    void key(Qt::Key key) { QTest::keyClick(list, key); }

    FakeDialogs dialogs;
    Form1 form;
    FileListView* list = form.ListView1;
    FileListCommands commands{form, dialogs};
    // Members are built in declaration order, so list reads form's child after form exists, and
    // connectControls runs once commands is built, before the constructor body appends any entry.
    bool wired = (connectControls(form, commands), true);
};

class TestFileListView : public QObject {
    Q_OBJECT

    static QStringList paths(int n)
    {
        QStringList all;
        for (int i = 1; i <= n; ++i)
            all << QString("/docs/p%1.docx").arg(i);
        return all;
    }

private slots:
    void reorder_data()
    {
        QTest::addColumn<QStringList>("entries");
        // Each later step of pointerPath is one move onto that entry's centre, and the release
        // happens over the last one.
        QTest::addColumn<QList<int>>("pointerPath"); // press on the first entry, move over the rest
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("selected");
        const QStringList p = paths(5);
        QTest::newRow("slow drag down three places")
            << p << QList<int>{1, 1, 2, 3, 4} << QStringList{p[1], p[2], p[3], p[0], p[4]} << 4;
        QTest::newRow("slow drag up") << p << QList<int>{4, 3, 2} << QStringList{p[0], p[3], p[1], p[2], p[4]} << 2;
        // A single move from 1 onto 4 swaps p1 and p4 and leaves 2 and 3 where they were.
        QTest::newRow("jump from 1 to 4 exchanges only the two")
            << p << QList<int>{1, 4} << QStringList{p[3], p[1], p[2], p[0], p[4]} << 4;
        // p2 swaps with p5 and then back, so the list ends as it began and the selection is back
        // on 2.
        QTest::newRow("jump there and back") << p << QList<int>{2, 5, 2} << QStringList{p[0], p[1], p[2], p[3], p[4]} << 2;
        const QStringList twins{"/a.docx", "/same.docx", "/same.docx", "/b.docx"};
        // Moving onto an entry with the same text does not exchange it, so the dragged entry and
        // the selection stay at 2.
        QTest::newRow("equal texts change nothing") << twins << QList<int>{2, 3} << twins << 2;
    }

    void reorder()
    {
        QFETCH(QStringList, entries);
        QFETCH(QList<int>, pointerPath);
        QFETCH(QStringList, expected);
        QFETCH(int, selected);
        ListFixture f(entries);
        f.press(f.centreOf(pointerPath.first()));
        // The press alone starts a drag; no move is needed for DragActive to be true.
        QVERIFY(f.list->DragActive());
        for (int i : pointerPath.mid(1))
            f.move(f.centreOf(i));
        f.release(f.centreOf(pointerPath.last()));
        QVERIFY(!f.list->DragActive());
        QCOMPARE(f.entries(), expected);
        QCOMPARE(f.list->selectedIndex(), selected);
        // Dragging only exchanges entries, so the count must not change.
        QCOMPARE(f.list->count(), entries.size());
    }

    void movingWithoutAPressChangesNothing()
    {
        const QStringList p = paths(3);
        ListFixture f(p);
        f.press(f.centreOf(1));
        f.release(f.centreOf(1));
        // A move with no button held after the release must not continue the finished drag.
        f.mouse(QEvent::MouseMove, f.centreOf(3), Qt::NoButton);
        QCOMPARE(f.entries(), p);
    }

    void pressOnEmptyAreaDragsTheLastClickedPath()
    {
        const QStringList p = paths(5);
        ListFixture f(p);
        f.press(f.centreOf(1));
        f.move(f.centreOf(2));
        // The drag remembers the path it moved, not the row it started on, so a later press in
        // empty space drags p1 from row 2.
        f.release(f.centreOf(2)); // p1 now at 2, still the dragged entry
        f.press(f.belowTheLast());
        QVERIFY(f.list->DragActive());
        f.move(f.centreOf(4));
        f.release(f.centreOf(4));
        // One move from 2 onto 4 swaps p1 with p4: p2, p4, p3, p1, p5.
        QCOMPARE(f.entries(), QStringList({p[1], p[3], p[2], p[0], p[4]}));
    }

    void removedDraggedEntryDragsNothing()
    {
        const QStringList p = paths(4);
        ListFixture f(p);
        f.press(f.centreOf(2));
        f.release(f.centreOf(2));
        f.key(Qt::Key_Delete);
        // Deleting the clicked entry clears the dragged entry to 0, so the press below the last
        // row has nothing to move.
        QCOMPARE(f.list->DraggedItem(), 0);
        f.press(f.belowTheLast());
        f.move(f.centreOf(1));
        f.move(f.centreOf(3));
        f.release(f.centreOf(3));
        QCOMPARE(f.entries(), QStringList({p[0], p[2], p[3]}));
    }

    // An exchange near the top or bottom edge of the list brings the neighbour of the
    // dragged path's new place into view; in the middle the list stays put.
    void autoScrollNearTheEdges_data()
    {
        QTest::addColumn<QString>("band");
        QTest::addColumn<int>("scrollChange");
        QTest::newRow("top") << "top" << -1;
        QTest::newRow("middle") << "middle" << 0;
        QTest::newRow("bottom") << "bottom" << 1;
    }

    void autoScrollNearTheEdges()
    {
        QFETCH(QString, band);
        QFETCH(int, scrollChange);
        ListFixture f(paths(40));
        // Showing entry 10 and then 16 scrolls the 40-entry list away from the top, so a scroll in
        // either direction can be seen.
        f.list->makeVisible(10);
        f.list->makeVisible(16);
        QScrollBar* bar = f.list->verticalScrollBar();
        const int before = bar->value();
        QVERIFY(before > 0);
        // entryAt gives the 1-based entry under a viewport point; one pixel inside the top and
        // bottom edges gives the first and last rows in view.
        const int first = f.list->entryAt(QPoint(5, 1));
        const int last = f.list->entryAt(QPoint(5, f.list->viewport()->height() - 2));
        QVERIFY(last - first >= 5);
        int from = 0;
        int to = 0;
        if (band == "top") {
            from = first + 1;
            to = first;
        } else if (band == "bottom") {
            // The last entry whose row is wholly in view.
            to = f.list->visualRect(f.list->model()->index(last - 1, 0)).bottom() < f.list->viewport()->height()
                ? last
                : last - 1;
            // The exchange moves the dragged path down onto the bottom row, the edge case that
            // should scroll by one.
            from = to - 1;
        } else {
            from = (first + last) / 2;
            to = from + 1;
        }
        f.press(f.centreOf(from));
        f.move(f.centreOf(to));
        f.release(f.centreOf(to));
        // The dragged path, named after its starting entry from, must now sit at to.
        QCOMPARE(f.list->text(to), QString("/docs/p%1.docx").arg(from));
        // The expected change is one scroll-bar step: up for the top band, down for the bottom
        // band, none in the middle.
        QCOMPARE(bar->value() - before, scrollChange);
    }

    // A drag that leaves the list exchanges nothing: past its edge the pointer is over no
    // entry, not over one scrolled out of view.
    void dragPastTheEdgeExchangesNothing_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("exchanged");
        QTest::newRow("below the bottom edge") << "below" << false;
        QTest::newRow("far below the bottom edge") << "far below" << false;
        QTest::newRow("above the top edge") << "above" << false;
        QTest::newRow("left of the list") << "left" << false;
        QTest::newRow("right of the list") << "right" << false;
        QTest::newRow("on the last entry in view") << "last in view" << true;
    }

    void dragPastTheEdgeExchangesNothing()
    {
        QFETCH(QString, where);
        QFETCH(bool, exchanged);
        const QStringList p = paths(50);
        ListFixture f(p);
        // Scrolling to entry 20 makes entries exist both above and below the visible rows, so a
        // point past either edge could wrongly hit one of them.
        f.list->makeVisible(20); // entries above the first in view exist too
        QWidget* viewport = f.list->viewport();
        const int first = f.list->entryAt(QPoint(5, 1));
        const int last = f.list->entryAt(QPoint(5, viewport->height() - 1));
        QVERIFY(first > 1);
        QVERIFY(last < 50);
        const int pressed = first + 1;
        const QPoint from = f.centreOf(pressed);
        QPoint to;
        if (where == "below")
            to = QPoint(from.x(), viewport->height() + f.rowHeight() / 2);
        else if (where == "far below")
            to = QPoint(from.x(), viewport->height() + 10 * f.rowHeight());
        else if (where == "above")
            to = QPoint(from.x(), -f.rowHeight() / 2);
        else if (where == "left")
            to = QPoint(-3, from.y() + f.rowHeight());
        else if (where == "right")
            to = QPoint(viewport->width() + 3, from.y() + f.rowHeight());
        else
            to = QPoint(from.x(), viewport->height() - 2);
        f.press(from);
        f.move(to);
        f.release(to);
        QStringList expected = p;
        if (exchanged)
            expected.swapItemsAt(pressed - 1, last - 1);
        QCOMPARE(f.entries(), expected);
    }

    void removal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("selectFirst"); // entry clicked before, 0 for none
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("delete key") << "delete" << 2 << false << QStringList{"/a", "/c"};
        QTest::newRow("double-click") << "double-click" << 2 << false << QStringList{"/a", "/c"};
        QTest::newRow("delete key, nothing selected") << "delete" << 0 << false << QStringList{"/a", "/b", "/c"};
        QTest::newRow("delete key while busy") << "delete" << 2 << true << QStringList{"/a", "/b", "/c"};
        QTest::newRow("double-click while busy") << "double-click" << 2 << true << QStringList{"/a", "/b", "/c"};
        QTest::newRow("clear list") << "clear" << 0 << false << QStringList{};
        QTest::newRow("clear list while busy") << "clear" << 0 << true << QStringList{"/a", "/b", "/c"};
    }

    void removal()
    {
        QFETCH(QString, how);
        QFETCH(int, selectFirst);
        QFETCH(bool, busy);
        QFETCH(QStringList, expected);
        ListFixture f({"/a", "/b", "/c"});
        if (selectFirst) {
            f.press(f.centreOf(selectFirst));
            f.release(f.centreOf(selectFirst));
        }
        // The wait pointer marks the form as busy; every removal in that state must leave the list
        // untouched.
        if (busy)
            f.form.setMousePointer(Form1::Wait);
        if (how == "delete")
            f.key(Qt::Key_Delete);
        else if (how == "double-click")
            f.doubleClick(f.centreOf(selectFirst));
        else
            f.form.PushButton3->click();
        QCOMPARE(f.entries(), expected);
        // No removal path, allowed or refused, may show a dialog.
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    void removalOnAnEmptyListDoesNothing()
    {
        ListFixture f({});
        f.key(Qt::Key_Delete);
        // On an empty list the double-click point is over no entry, and neither it, the key nor
        // the button may fail or ask anything.
        f.doubleClick(QPoint(10, 10));
        f.form.PushButton3->click();
        QCOMPARE(f.list->count(), 0);
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    void dragCursorComesFromBesideTheProgram()
    {
        QTemporaryDir folder;
        // The program folder is pointed at an empty temporary folder so that the presence of
        // drag.ico is under the test's control.
        overrideProgramFolder(folder.path());
        ListFixture f({"/a", "/b"});

        // Without the image the list keeps its normal pointer.
        f.press(f.centreOf(1));
        QVERIFY(!f.list->viewport()->testAttribute(Qt::WA_SetCursor));
        f.release(f.centreOf(1));

        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(folder.filePath("drag.ico"), "ICO"));
        // The icon is read from the folder at each press on an entry, so writing the file mid-test
        // is enough for the next press to use it.
        f.press(f.centreOf(1)); // loaded anew at every entry click
        QVERIFY(f.list->viewport()->testAttribute(Qt::WA_SetCursor));
        QCOMPARE(f.list->viewport()->cursor().shape(), Qt::BitmapCursor);
        f.release(f.centreOf(1));
        // Releasing ends the drag and removes the cursor set for it from the viewport.
        QVERIFY(!f.list->viewport()->testAttribute(Qt::WA_SetCursor));
        // The override is reset so that later tests use the real program folder.
        overrideProgramFolder(QString());
    }

    void columnFromStartUp()
    {
        ListFixture f({});
        f.list->addColumn(" Word File(s)", 7000);
        QCOMPARE(f.list->model()->headerData(0, Qt::Horizontal).toString(), QString(" Word File(s)"));
        // The width passed to addColumn is not taken as pixels: 7000 gives a 467-pixel section.
        QCOMPARE(f.list->horizontalHeader()->sectionSize(0), 467);
        QCOMPARE(f.list->model()->columnCount(), 1);
    }

    void textOutOfRangeFails()
    {
        ListFixture f({"/a"});
        // text takes a 1-based index, so with one entry both 2 and 0 are outside the range and
        // throw.
        QVERIFY_THROWS_EXCEPTION(std::exception, f.list->text(2));
        QVERIFY_THROWS_EXCEPTION(std::exception, f.list->text(0));
    }
};

QTEST_MAIN(TestFileListView)
#include "test_file_list_view.moc"
