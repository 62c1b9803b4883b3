#include "app/Form1.h"
#include "app/Startup.h"
#include "filelist/FileListView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

namespace {

// About 700 pixels in the list's font: longer than its column as set up (467), shorter
// than the column of a window 1400 pixels wide.
const QString LongPath = QStringLiteral("/home/ann/Documents/Quarterly reports and their background material/"
                                        "Open-XML-SDK_Background_and_Architecture.docx");

} // namespace

class TestCutShortEntryTips : public QObject {
    Q_OBJECT

    // The tooltip the list shows over `point` of its visible area (its viewport).
    static QString tipAt(FileListView* list, const QPoint& point)
    {
        // A tip already showing takes the next text, so a tip left from before cannot pass
        // for the one asked for.
        QToolTip::showText(list->viewport()->mapToGlobal(QPoint(0, 0)), QStringLiteral("no tip shown"), list);
        QHelpEvent help(QEvent::ToolTip, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

private slots:
    void cleanup() { QToolTip::hideText(); }

    // Over an entry that does not show whole the full path; elsewhere in the list the list's
    // own tooltip.
    void cutShortEntriesShowTheirFullPath_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("column");   // the width the user moved the column to; 0: as set up
        QTest::addColumn<QString>("where"); // "entry", "start" (of a column scrolled to its end), "below"
        QTest::addColumn<bool>("fullPath"); // false: the list's own tooltip
        const QString shortPath = QStringLiteral("/home/ann/a.docx");
        QTest::newRow("whole") << shortPath << 536 << 0 << "entry" << false;
        QTest::newRow("cut short by the column") << LongPath << 536 << 0 << "entry" << true;
        QTest::newRow("below the entries") << LongPath << 536 << 0 << "below" << false;
        QTest::newRow("whole in an enlarged window") << LongPath << 1400 << 0 << "entry" << false;
        QTest::newRow("cut short in an enlarged window") << LongPath + LongPath << 1400 << 0 << "entry" << true;
        QTest::newRow("column moved narrower") << shortPath << 536 << 60 << "entry" << true;
        QTest::newRow("column moved past the list's edge") << LongPath << 536 << 1200 << "entry" << true;
        QTest::newRow("whole in a column past the edge") << shortPath << 536 << 1200 << "entry" << false;
        QTest::newRow("start scrolled out of view") << shortPath << 536 << 1200 << "start" << true;
        QTest::newRow("a line break") << QStringLiteral("/home/ann/two\nlines.docx") << 536 << 0 << "entry" << true;
        QTest::newRow("looks like markup") << QStringLiteral("/home/ann/<b>bold</b>/") + LongPath << 536 << 0 << "entry"
                                           << true;
        QTest::newRow("whole, looks like markup") << QStringLiteral("/home/<b>ann</b>/a.docx") << 536 << 0 << "entry"
                                                  << false;
    }

    void cutShortEntriesShowTheirFullPath()
    {
        QFETCH(QString, entry);
        QFETCH(int, windowWidth);
        QFETCH(int, column);
        QFETCH(QString, where);
        QFETCH(bool, fullPath);
        Form1 form;
        SetUpListColumn(*form.ListView1);
        FileListView* list = form.ListView1;
        list->append(QStringLiteral("/home/ann/first.docx"));
        list->append(entry);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.resize(windowWidth, 446);
        QTRY_COMPARE(form.width(), windowWidth);
        if (column)
            list->horizontalHeader()->resizeSection(0, column);

        const QRect cell = list->visualRect(list->model()->index(1, 0));
        QPoint point = QPoint(qMin(cell.left() + 20, list->viewport()->width() - 2), cell.center().y());
        if (where == "below")
            point.ry() = cell.bottom() + 3 * cell.height();
        if (where == "start") {
            // Scrolled sideways so far that the start of the entry is out of view.
            QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0);
            list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
            point = QPoint(list->viewport()->width() / 2, list->visualRect(list->model()->index(1, 0)).center().y());
        }
        const QString expected = !fullPath ? list->toolTip()
            : Qt::mightBeRichText(entry)   ? Qt::convertFromPlainText(entry)
                                           : entry;
        QCOMPARE(tipAt(list, point), expected);
    }
};

QTEST_MAIN(TestCutShortEntryTips)
#include "test_cut_short_entry_tips.moc"
