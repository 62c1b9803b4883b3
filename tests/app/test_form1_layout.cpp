#include "app/Form1.h"
#include "app/TextProgressBar.h"
#include "filelist/FileListView.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

class TestForm1Layout : public QObject {
    Q_OBJECT

    static void moveOver(QWidget* w)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    }

private slots:
    void clientAreaIsFixed()
    {
        Form1 form;
        QCOMPARE(form.size(), QSize(536, 446));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    }

    void controlGeometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        QTest::addColumn<QString>("caption");
        // Positions relative to each control's container, from the twips layout at 15 twips per pixel.
        QTest::newRow("ListView1") << "ListView1" << QRect(8, 8, 520, 169) << "";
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
        QCOMPARE(form.Frame3->parentWidget(), form.Frame1);
        QCOMPARE(form.Text1->parentWidget(), form.Frame3);
        QCOMPARE(form.PushButton6->parentWidget(), form.Frame3);
        QCOMPARE(form.Option1->parentWidget(), form.Frame1);
        QCOMPARE(form.font().pointSize(), 9);
        QVERIFY(form.font().bold());
        QCOMPARE(form.PushButton2->font().pointSizeF(), 11.25);
        QVERIFY(form.PushButton2->font().bold());
        QCOMPARE(form.PushButton2->palette().color(QPalette::Button), QColor(Qt::white));
        QVERIFY(!form.PushButton2->autoDefault());
        QVERIFY(form.Option1->isChecked());
        QVERIFY(!form.Option2->isChecked());
        QVERIFY(form.ListView1->toolTip().startsWith("Drag and drop files here. Double-click item to remove it."));
        QCOMPARE(form.ProgressBar1->value(), 0);
    }

    void tabOrderFollowsTheDesign()
    {
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QList<QWidget*> expected{form.ListView1, form.PushButton1, form.PushButton4, form.PushButton2,
                                       form.PushButton3, form.PushButton5, form.Text1, form.PushButton6,
                                       form.Option1};
        QWidget* w = form.ListView1;
        for (qsizetype i = 1; i < expected.size(); ++i) {
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled());
            QCOMPARE(w, expected[i]);
        }
    }

    void hoverRule()
    {
        Form1 form;
        moveOver(form.PushButton1);
        QCOMPARE(form.MousePointer(), int(Form1::Custom));
        moveOver(form.Text1); // no handler of its own: the hand stays
        QCOMPARE(form.MousePointer(), int(Form1::Custom));
        moveOver(form.Frame1);
        QCOMPARE(form.MousePointer(), int(Form1::Default));
        moveOver(form.PushButton6);
        QCOMPARE(form.MousePointer(), int(Form1::Custom));
        moveOver(&form);
        QCOMPARE(form.MousePointer(), int(Form1::Default));
        moveOver(form.PushButton3);
        moveOver(form.ListView1->viewport());
        QCOMPARE(form.MousePointer(), int(Form1::Default));
    }

    void waitPointerStaysEverywhere()
    {
        Form1 form;
        form.setMousePointer(Form1::Wait);
        for (QWidget* w : {static_cast<QWidget*>(form.PushButton2), static_cast<QWidget*>(&form),
                           static_cast<QWidget*>(form.Frame3), form.ListView1->viewport()}) {
            moveOver(w);
            QCOMPARE(form.MousePointer(), int(Form1::Wait));
        }
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    }

    void progressBarShowsOutOfRangeValuesAtItsEnds_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("quarter") << 25.0 << 25;
        QTest::newRow("half to even down") << 12.5 << 12;
        QTest::newRow("half to even up") << 13.5 << 14;
        QTest::newRow("above the range") << 190.0 << 100;
        QTest::newRow("below the range") << -3.0 << 0;
    }

    void progressBarShowsOutOfRangeValuesAtItsEnds()
    {
        QFETCH(double, value);
        QFETCH(int, shown);
        TextProgressBar bar;
        bar.setValue(value);
        QCOMPARE(bar.value(), shown);
    }
};

QTEST_MAIN(TestForm1Layout)
#include "test_form1_layout.moc"
