/*
 * Checks the main window's layout and behaviour with Qt Test. Each private slot builds its own
 * Form1, and each _data slot feeds rows to the slot of the same name without the suffix. The
 * geometry tests compare widget rectangles at the laid-out 536 x 446 size and after enlarging to
 * 800 x 600, a gain of 264 x 154. The behaviour tests send synthetic mouse and key events straight
 * to widgets with sendEvent, so no real pointer or keyboard is needed; tests that need a mapped
 * window show it and wait for exposure first.
 */
#include "app/Form1.h"
#include "app/Startup.h"
#include "app/TextProgressBar.h"
#include "filelist/FileListView.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

class TestForm1Layout : public QObject {
    Q_OBJECT

    static void moveOver(QWidget* w)
    {
        // A move 2 px inside the widget's top-left corner, given in both local and global
        // coordinates with no buttons held, sent synchronously so the form's pointer state can be
        // checked on the very next line.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    }

    // The window shown at its laid-out size, then made `size`.
    static void showAt(Form1& form, const QSize& size)
    {
        form.show();
        // The resize comes only after the window is exposed, and QTRY_COMPARE polls because the
        // window system may apply the new size asynchronously.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.resize(size);
        QTRY_COMPARE(form.size(), size);
    }

private slots:
    // Laid out at 536 x 446, which is also the smallest it can be made; it can be enlarged
    // and maximised.
    void windowCanBeEnlargedNotShrunk()
    {
        Form1 form;
        // Checked before show: the constructor alone fixes both the size and the minimum at 536 x
        // 446.
        QCOMPARE(form.size(), QSize(536, 446));
        QCOMPARE(form.minimumSize(), QSize(536, 446));
        // QWIDGETSIZE_MAX in both directions means there is no upper bound, so maximising is
        // allowed.
        QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        // A request below the minimum is clamped back to 536 x 446 rather than applied.
        form.resize(300, 200);
        QCOMPARE(form.size(), QSize(536, 446));
    }

    // Enlarged by 264 x 154: the list takes the room; what is below it keeps to the bottom
    // and widens, the buttons side by side by half each; "..." keeps to the folder box's
    // end; the options stay. Made small again, everything is back where it was laid out.
    void controlsFollowTheEnlargedWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("enlarged");
        QTest::addColumn<QRect>("laidOut");
        // Each row gives the rect at 800 x 600, then the rect at 536 x 446. The list takes the
        // whole gain: 520 + 264 = 784 wide and 169 + 154 = 323 high.
        QTest::newRow("ListView1") << "ListView1" << QRect(8, 8, 784, 323) << QRect(8, 8, 520, 169);
        // The two buttons share the list's 784 px less the 8 px gap, so (784 - 8) / 2 = 388 each.
        // The right one starts at 8 + 388 + 8 = 404, and both move down by 154, from 183 to 337.
        QTest::newRow("PushButton1") << "PushButton1" << QRect(8, 337, 388, 27) << QRect(8, 183, 256, 27);
        QTest::newRow("PushButton4") << "PushButton4" << QRect(404, 337, 388, 27) << QRect(272, 183, 256, 27);
        QTest::newRow("PushButton3") << "PushButton3" << QRect(8, 371, 388, 27) << QRect(8, 217, 256, 27);
        QTest::newRow("PushButton5") << "PushButton5" << QRect(404, 371, 388, 27) << QRect(272, 217, 256, 27);
        // The frame moves down 154 and widens by 264, but keeps its 121 px height.
        QTest::newRow("Frame1") << "Frame1" << QRect(8, 401, 784, 121) << QRect(8, 247, 520, 121);
        // Frame3, Text1 and PushButton6 sit inside frames, so their rects are relative to the
        // parent. Text1 widens to 378 + 264 = 642, and the "..." button moves to 400 + 264 = 664
        // while keeping its 40 px width.
        QTest::newRow("Frame3") << "Frame3" << QRect(32, 34, 720, 54) << QRect(32, 34, 456, 54);
        QTest::newRow("Text1") << "Text1" << QRect(16, 20, 642, 23) << QRect(16, 20, 378, 23);
        QTest::newRow("PushButton6") << "PushButton6" << QRect(664, 20, 40, 23) << QRect(400, 20, 40, 23);
        // The radio buttons have the same rect at both sizes.
        QTest::newRow("Option1") << "Option1" << QRect(16, 20, 241, 17) << QRect(16, 20, 241, 17);
        QTest::newRow("Option2") << "Option2" << QRect(16, 94, 241, 17) << QRect(16, 94, 241, 17);
        QTest::newRow("PushButton2") << "PushButton2" << QRect(8, 530, 784, 27) << QRect(8, 376, 520, 27);
        // 565 + 27 = 592, which leaves the 8 px margin above the 600 px bottom.
        QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(8, 565, 784, 27) << QRect(8, 411, 520, 27);
    }

    void controlsFollowTheEnlargedWindow()
    {
        QFETCH(QString, name);
        QFETCH(QRect, enlarged);
        QFETCH(QRect, laidOut);
        Form1 form;
        // Looked up by object name, so every row depends on each control's objectName matching its
        // member name.
        auto* w = form.findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        showAt(form, QSize(800, 600));
        QCOMPARE(w->geometry(), enlarged);
        // Shrinking back must restore every rect exactly, so the enlarged pass leaves no drift in
        // the layout.
        form.resize(536, 446);
        QTRY_COMPARE(form.size(), QSize(536, 446));
        QCOMPARE(w->geometry(), laidOut);
    }

    // Whatever the room gained, the buttons side by side keep the gap between them and end
    // where the list ends.
    void buttonsSideBySideShareTheWidth_data()
    {
        QTest::addColumn<int>("width");
        // 537 gives a 521 px list, and 521 - 8 = 513 splits into 256 and 257; the <= 1 check
        // allows that odd pixel. 711 gives 695 - 8 = 687, split into 343 and 344.
        QTest::newRow("one pixel wider") << 537;
        QTest::newRow("odd gain") << 711;
        QTest::newRow("wide") << 1280;
    }

    void buttonsSideBySideShareTheWidth()
    {
        QFETCH(int, width);
        Form1 form;
        showAt(form, QSize(width, 500));
        // Structured bindings over std::pair walk both rows of side-by-side buttons with the same
        // three checks.
        for (const auto& [left, right] : {std::pair{form.PushButton1, form.PushButton4}, std::pair{form.PushButton3, form.PushButton5}}) {
            // The gap between the left and right button is exactly 8 px whatever the width.
            QCOMPARE(right->x() - (left->x() + left->width()), 8);
            QCOMPARE(right->x() + right->width(), form.ListView1->x() + form.ListView1->width());
            QVERIFY(qAbs(right->width() - left->width()) <= 1);
        }
        // The 500 px height also checks the bottom anchor: the progress bar ends 8 px above the
        // window's bottom edge.
        QCOMPARE(form.ProgressBar1->y() + form.ProgressBar1->height(), 500 - 8);
    }

    // The list's column keeps its distance from the list's right edge, so that an enlarged
    // window shows more of each name; a column the user moved keeps the width moved to.
    void columnWidensWithTheList_data()
    {
        QTest::addColumn<int>("moved"); // the width the user gave the column first; 0: none
        QTest::addColumn<int>("enlarged");
        // The column is set up at 467, so enlarging by 264 gives 731. A moved width is offset by
        // the same 264 from the moved value, even when it is wider than the list.
        QTest::newRow("as set up") << 0 << 467 + 264;
        QTest::newRow("moved narrower") << 300 << 300 + 264;
        QTest::newRow("moved past the list's edge") << 900 << 900 + 264;
    }

    void columnWidensWithTheList()
    {
        QFETCH(int, moved);
        QFETCH(int, enlarged);
        Form1 form;
        // The test expects 467 as the column's first width, read before anything is moved.
        SetUpListColumn(*form.ListView1);
        QHeaderView* header = form.ListView1->horizontalHeader();
        QCOMPARE(header->sectionSize(0), 467);
        // A user's move is simulated by resizing the section before the window is shown.
        if (moved)
            header->resizeSection(0, moved);
        showAt(form, QSize(800, 600));
        QCOMPARE(header->sectionSize(0), enlarged);
        form.resize(536, 446);
        QTRY_COMPARE(form.size(), QSize(536, 446));
        // Back at the laid-out size, the column returns to the width it had before enlarging.
        QCOMPARE(header->sectionSize(0), moved ? moved : 467);
    }

    void controlGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        QTest::addColumn<QString>("caption");
        // Positions relative to each control's container, from the twips layout at 15 twips per pixel.
        QTest::newRow("ListView1") << "ListView1" << QRect(8, 8, 520, 169) << "";
        // The caption column holds a button's text, a group box's title or a TextProgressBar's
        // text. An empty caption means the widget is none of these kinds, or has no such text.
        QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(8, 411, 520, 27) << "Progress Bar";
        QTest::newRow("PushButton1") << "PushButton1" << QRect(8, 183, 256, 27) << "Add Docx File(s)";
        QTest::newRow("PushButton4") << "PushButton4" << QRect(272, 183, 256, 27) << "Add All Docx Files In Folder";
        QTest::newRow("PushButton2") << "PushButton2" << QRect(8, 376, 520, 27) << "Start Saving As GIF";
        QTest::newRow("PushButton3") << "PushButton3" << QRect(8, 217, 256, 27) << "Clear List";
        QTest::newRow("PushButton5") << "PushButton5" << QRect(272, 217, 256, 27) << "Load Sample/Example Files";
        QTest::newRow("Frame1") << "Frame1" << QRect(8, 247, 520, 121) << "Save Option";
        QTest::newRow("Frame3") << "Frame3" << QRect(32, 34, 456, 54) << "";
        QTest::newRow("Text1") << "Text1" << QRect(16, 20, 378, 23) << "";
        QTest::newRow("PushButton6") << "PushButton6" << QRect(400, 20, 40, 23) << "...";
        QTest::newRow("Option1") << "Option1" << QRect(16, 20, 241, 17) << "Save results to this folder:";
        QTest::newRow("Option2") << "Option2" << QRect(16, 94, 241, 17) << "Save results in folder of original file";
    }

    void controlGeometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        QFETCH(QString, caption);
        Form1 form;
        auto* w = form.findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->geometry(), pixels);
        // shown stays empty for widgets of none of the three kinds, such as the list view and the
        // line edit, which is why their rows expect an empty caption.
        QString shown;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            shown = g->title();
        else if (auto* p = qobject_cast<TextProgressBar*>(w))
            shown = p->text();
        QCOMPARE(shown, caption);
    }

    void containersAndFonts()
    {
        Form1 form;
        // Frame3 nests in Frame1, and the folder box and "..." button nest in Frame3, which is why
        // their rects in the layout tests are small offsets.
        QCOMPARE(form.Frame3->parentWidget(), form.Frame1);
        QCOMPARE(form.Text1->parentWidget(), form.Frame3);
        QCOMPARE(form.PushButton6->parentWidget(), form.Frame3);
        QCOMPARE(form.Option1->parentWidget(), form.Frame1);
        // The window font is 9 point bold. PushButton2 alone has an 11.25 point bold font and a
        // white button face.
        QCOMPARE(form.font().pointSize(), 9);
        QVERIFY(form.font().bold());
        QCOMPARE(form.PushButton2->font().pointSizeF(), 11.25);
        QVERIFY(form.PushButton2->font().bold());
        QCOMPARE(form.PushButton2->palette().color(QPalette::Button), QColor(Qt::white));
        // With autoDefault off, PushButton2 does not become the default button when it gets focus.
        QVERIFY(!form.PushButton2->autoDefault());
        QVERIFY(form.Option1->isChecked());
        QVERIFY(!form.Option2->isChecked());
        // Only the start of the tooltip is fixed; more text may follow it.
        QVERIFY(form.ListView1->toolTip().startsWith("Drag and drop files here. Double-click item to remove it."));
        QCOMPARE(form.ProgressBar1->value(), 0);
    }

    void tabOrderFollowsTheDesign()
    {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The tab order is not top to bottom: PushButton2, which sits below the other buttons,
        // comes straight after PushButton4, and the walk ends at Option1.
        const QList<QWidget*> expected{form.ListView1, form.PushButton1, form.PushButton4, form.PushButton2,
                                       form.PushButton3, form.PushButton5, form.Text1, form.PushButton6,
                                       form.Option1};
        // Starting from the list, each step follows nextInFocusChain and skips widgets that take
        // no tab focus or are disabled.
        QWidget* w = form.ListView1;
        for (qsizetype i = 1; i < expected.size(); ++i) {
            // A do-while makes sure at least one step is taken, even when the current widget
            // itself would qualify.
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled());
            QCOMPARE(w, expected[i]);
        }
    }

    void hoverRule()
    {
        Form1 form;
        // The pointer state is read through MousePointer(); moving over a button sets the Custom
        // hand.
        moveOver(form.PushButton1);
        QCOMPARE(form.MousePointer(), int(Form1::Custom));
        moveOver(form.Text1); // no handler of its own: the hand stays
        QCOMPARE(form.MousePointer(), int(Form1::Custom));
        // Moving over the frame's background resets the pointer to Default, and so do the form
        // itself and the list's viewport.
        moveOver(form.Frame1);
        QCOMPARE(form.MousePointer(), int(Form1::Default));
        moveOver(form.PushButton6);
        QCOMPARE(form.MousePointer(), int(Form1::Custom));
        moveOver(&form);
        QCOMPARE(form.MousePointer(), int(Form1::Default));
        // PushButton3 sets the hand first, so that the viewport's reset to Default can be seen.
        moveOver(form.PushButton3);
        moveOver(form.ListView1->viewport());
        QCOMPARE(form.MousePointer(), int(Form1::Default));
    }

    void waitPointerStaysEverywhere()
    {
        Form1 form;
        // A Wait pointer set explicitly is not replaced by any hover handler, whether on a button,
        // the form, a frame or the list.
        form.setMousePointer(Form1::Wait);
        for (QWidget* w : {static_cast<QWidget*>(form.PushButton2), static_cast<QWidget*>(&form),
                           static_cast<QWidget*>(form.Frame3), form.ListView1->viewport()}) {
            moveOver(w);
            QCOMPARE(form.MousePointer(), int(Form1::Wait));
        }
        // The form's real cursor shape follows the Wait state too.
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    }

    // Return (and Enter on the keypad) presses the focused button as Space does: once, however
    // long the key is held.
    void returnPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("repeats"); // presses that repeat while the key is held
        QTest::addColumn<int>("clicks");
        // Each push button gets a plain Return row. Further rows cover keypad Enter, held keys,
        // Space, a modifier and an unrelated key.
        for (const char* name : {"PushButton1", "PushButton2", "PushButton3", "PushButton4", "PushButton5", "PushButton6"})
            QTest::newRow(qPrintable(QStringLiteral("Return on %1").arg(name))) << name << int(Qt::Key_Return) << 0 << 0 << 1;
        QTest::newRow("Enter on the keypad") << "PushButton2" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << 1;
        // Five repeats send five extra release/press pairs, all flagged auto-repeat, yet only one
        // click is expected.
        QTest::newRow("Return held") << "PushButton3" << int(Qt::Key_Return) << 0 << 5 << 1;
        QTest::newRow("Space") << "PushButton4" << int(Qt::Key_Space) << 0 << 0 << 1;
        QTest::newRow("Space held") << "PushButton4" << int(Qt::Key_Space) << 0 << 5 << 1;
        // Return with Control held must not click.
        QTest::newRow("Ctrl+Return") << "PushButton2" << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0 << 0;
        QTest::newRow("another key") << "PushButton2" << int(Qt::Key_A) << 0 << 0 << 0;
    }

    void returnPressesTheFocusedButton()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, repeats);
        QFETCH(int, clicks);
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* button = form.findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        button->setFocus();
        QSignalSpy clicked(button, &QPushButton::clicked);
        const auto send = [&](QEvent::Type type, bool autoRepeat) {
            // The text is empty, so only the key code and the modifiers identify the key.
            QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers), QString(), autoRepeat);
            QApplication::sendEvent(button, &event);
        };
        send(QEvent::KeyPress, false);
        // A held key is mimicked as a release followed by a press, both marked autoRepeat; only
        // the final release is not auto-repeat.
        for (int i = 0; i < repeats; ++i) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        send(QEvent::KeyRelease, false);
        QCOMPARE(clicked.size(), clicks);
    }

    void progressBarShowsOutOfRangeValuesAtItsEnds_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("quarter") << 25.0 << 25;
        // Halves round to even: 12.5 gives 12 and 13.5 gives 14.
        QTest::newRow("half to even down") << 12.5 << 12;
        QTest::newRow("half to even up") << 13.5 << 14;
        // Values outside the range clamp to its ends: 190 shows 100 and -3 shows 0.
        QTest::newRow("above the range") << 190.0 << 100;
        QTest::newRow("below the range") << -3.0 << 0;
    }

    void progressBarShowsOutOfRangeValuesAtItsEnds()
    {
        QFETCH(double, value);
        QFETCH(int, shown);
        // A bare TextProgressBar, so only its own setValue rounding and clamping are exercised.
        TextProgressBar bar;
        bar.setValue(value);
        QCOMPARE(bar.value(), shown);
    }
};

// QTEST_MAIN creates the QApplication that these widget tests need.
QTEST_MAIN(TestForm1Layout)
#include "test_form1_layout.moc"
