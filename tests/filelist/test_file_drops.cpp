/*
 * Exercises drag and drop onto the file list of a wired Form1 by sending synthetic drag-enter,
 * drag-move and drop events straight to the list's viewport. FileDrops decides whether offered
 * data is taken and with which action, fills the list, and emits dropFinished once every item is
 * in. The tests cover refused kinds of data, files and folders dropped together, copy-only
 * actions, files that are not regular, and paths that vanish between drag and drop. TreeFixture
 * makes each case's files in a temporary folder.
 */
#include "app/Form1.h"
#include "app/Wiring.h"
#include "filelist/FileDrops.h"
#include "filelist/FileListView.h"
#include "tests/filelist/TreeFixture.h"
#include "tests/support/FakeDialogs.h"

#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

class TestFileDrops : public QObject {
    Q_OBJECT

    struct Fixture {
        FakeDialogs dialogs;
        Form1 form;
        FileDrops drops{form, dialogs};
        // Counts dropFinished; drop() checks the count before waiting, so a signal already emitted
        // during the drop event is not missed.
        QSignalSpy finished{&drops, &FileDrops::dropFinished};

        Fixture() { connectControls(form, drops); }

        QStringList entries() const { return form.ListView1->entries(); }

        // Drags the data over the list; the action the list would take it with, or
        // IgnoreAction when it refuses it.
        Qt::DropAction dragOver(const QMimeData& data, Qt::DropActions offered = Qt::CopyAction,
                                Qt::KeyboardModifiers keys = Qt::NoModifier)
        {
            QWidget* viewport = form.ListView1->viewport();
            QDragEnterEvent enter(QPoint(10, 10), offered, &data, Qt::LeftButton, keys);
            QCoreApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(QPoint(12, 12), offered, &data, Qt::LeftButton, keys);
            QCoreApplication::sendEvent(viewport, &move);
            // A drag counts only if both events were accepted; the action reported is the one the
            // move event settled on.
            return enter.isAccepted() && move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        }

        // Drops the data and waits until every item of it is in the list.
        bool drop(const QMimeData& data)
        {
            QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form.ListView1->viewport(), &event);
            // The signal may already have fired inside sendEvent, which is why the spy's count is
            // checked before waiting on it.
            return event.isAccepted() && (!finished.isEmpty() || finished.wait());
        }
    };

    // The caller owns the returned object; the tests hold it in a unique_ptr.
    static QMimeData* files(const QStringList& paths)
    {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }

private slots:
    void otherDataIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("image") << "image";
        QTest::newRow("web address") << "web";
        QTest::newRow("files and a web address") << "mixed";
        QTest::newRow("empty address list") << "none";
    }

    void otherDataIsRefused()
    {
        QFETCH(QString, kind);
        TreeFixture tree;
        QMimeData data;
        if (kind == "text") {
            // Text naming an existing file is still refused; a file has to arrive as a URL.
            data.setText(tree.touch("a.docx"));
        } else if (kind == "image") {
            data.setImageData(QImage(4, 4, QImage::Format_RGB32));
        } else if (kind == "web") {
            data.setUrls({QUrl("https://example.invalid/a.docx")});
        } else if (kind == "mixed") {
            // One web address beside a real local file is enough to refuse the whole drop.
            data.setUrls({QUrl::fromLocalFile(tree.touch("a.docx")), QUrl("https://example.invalid/b.docx")});
        } else {
            // An address list with no entries is refused as well.
            data.setUrls({});
        }
        Fixture f;
        QCOMPARE(f.dragOver(data), Qt::IgnoreAction);
        // The drop itself is checked as refused, not only the drag before it.
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.form.ListView1->viewport(), &event);
        QVERIFY(!event.isAccepted());
        QCOMPARE(f.form.ListView1->count(), 0);
    }

    void droppedFilesAreAddedAsDropped()
    {
        TreeFixture tree;
        const QString report = tree.touch("report.docx");
        const QString notes = tree.touch("notes.txt");
        const QString hidden = tree.touch(".hidden.docx");
        const QString tilde = tree.touch("~$x.docx");
        Fixture f;
        std::unique_ptr<QMimeData> data(files({report, notes, hidden, tilde}));
        QCOMPARE(f.dragOver(*data), Qt::CopyAction);
        QVERIFY(f.drop(*data));
        // Dropped files are listed exactly as dropped, with no filtering by extension, hidden name
        // or ~$ name, unlike files found inside a dropped folder.
        QCOMPARE(f.entries(), QStringList({report, notes, hidden, tilde}));

        // Clearing the spy makes the second drop() wait for its own dropFinished.
        f.finished.clear();
        QCOMPARE(f.dragOver(*data), Qt::CopyAction);
        QVERIFY(f.drop(*data)); // dropped again: listed again
        // Four more entries show that repeats are not merged.
        QCOMPARE(f.entries().size(), 8);
    }

    void droppedFoldersAddEveryFileBelowThemInOrder()
    {
        TreeFixture tree;
        const QString before = tree.touch("before.txt");
        tree.touch("A/a.txt");
        tree.touch("A/~$lock.docx");
        tree.touch("A/.hidden.docx");
        tree.touch("A/sub/deep.png");
        tree.touch("B/b.docx");
        tree.mkdir("Empty");
        const QString after = tree.touch("after.docx");
        Fixture f;
        std::unique_ptr<QMimeData> data(
            files({before, tree.path("A"), tree.path("Empty"), tree.path("B"), after, tree.path("A/a.txt")}));
        QCOMPARE(f.dragOver(*data), Qt::CopyAction);
        QVERIFY(f.drop(*data));
        QCOMPARE(f.entries(), QStringList({before, tree.path("A/a.txt"), tree.path("A/sub/deep.png"),
                                           tree.path("B/b.docx"), after, tree.path("A/a.txt")}));
        QVERIFY(f.dialogs.shown.isEmpty());
        QCOMPARE(f.form.MousePointer(), int(Form1::Default));
    }

    // A source told its files were moved may delete them: the list never takes a move.
    void dropsAreNeverTakenAsAMove()
    {
        TreeFixture tree;
        std::unique_ptr<QMimeData> data(files({tree.touch("a.docx")}));
        Fixture f;
        // With Shift held and a move offered, the list still asks for a copy. When copy is not
        // offered it falls back to a link, and with a move alone it refuses.
        QCOMPARE(f.dragOver(*data, Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier), Qt::CopyAction);
        QCOMPARE(f.dragOver(*data, Qt::MoveAction | Qt::LinkAction), Qt::LinkAction);
        QCOMPARE(f.dragOver(*data, Qt::MoveAction), Qt::IgnoreAction);
        // A drop offered only as a move is refused and adds nothing.
        QDropEvent event(QPointF(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.form.ListView1->viewport(), &event);
        QVERIFY(!event.isAccepted());
        QCOMPARE(f.form.ListView1->count(), 0);
    }

    // Only regular files, or links to them, are documents: a dropped pipe, socket, device
    // file or link that leads nowhere is not listed, nor is one inside a dropped folder.
    void onlyRegularFilesAreAdded()
    {
        TreeFixture tree;
        const QString first = tree.touch("first.docx");
        const QString pipe = tree.fifo("pipe.docx");
        // The pipe must be creatable here. The socket may not be, since its path has to fit in
        // sun_path, so it is only dropped when it was made.
        QVERIFY(!pipe.isEmpty());
        const QString socket = tree.socket("socket.docx");
        const QString null = tree.link("/dev/null", "null.docx");
        const QString dangling = tree.link(tree.path("nowhere"), "dangling.docx");
        const QString linked = tree.link(first, "linked.docx");
        tree.touch("F/in.docx");
        tree.fifo("F/pipe.docx");
        tree.link("/dev/zero", "F/zero.docx");
        const QString last = tree.touch("last.docx");
        // When the socket exists it goes in right after the pipe.
        QStringList dropped{first, pipe, null, dangling, linked, tree.path("F"), last};
        if (!socket.isEmpty())
            dropped.insert(2, socket);
        Fixture f;
        std::unique_ptr<QMimeData> data(files(dropped));
        QCOMPARE(f.dragOver(*data), Qt::CopyAction);
        QVERIFY(f.drop(*data));
        // Only the regular file, the link to it, the regular file inside F and the last file
        // remain. The pipe, the socket, the links to /dev/null and /dev/zero, and the dangling
        // link are all left out.
        QCOMPARE(f.entries(), QStringList({first, linked, tree.path("F/in.docx"), last}));
        QVERIFY(f.dialogs.shown.isEmpty());
    }

    void vanishedPathIsSkipped()
    {
        TreeFixture tree;
        const QString first = tree.touch("first.docx");
        const QString gone = tree.touch("gone.docx");
        const QString last = tree.touch("last.docx");
        Fixture f;
        std::unique_ptr<QMimeData> data(files({first, gone, tree.path("gone folder"), last}));
        QCOMPARE(f.dragOver(*data), Qt::CopyAction);
        // The file is removed after the drag was accepted but before the drop, and "gone folder"
        // never existed; both are simply skipped.
        QVERIFY(QFile::remove(gone));
        QVERIFY(f.drop(*data));
        QCOMPARE(f.entries(), QStringList({first, last}));
    }
};

QTEST_MAIN(TestFileDrops)
#include "test_file_drops.moc"
