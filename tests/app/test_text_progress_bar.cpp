/*
 * Checks the caption TextProgressBar hands its style to draw. A proxy style records every label
 * text passed to CE_ProgressBarLabel, and each test calls grab() to force one paint before reading
 * what was recorded. The data-driven test covers shortening, special characters and the text left
 * in text(). The second test checks that a resize makes the next paint use a caption fitted to the
 * new width.
 */
#include "app/TextProgressBar.h"

#include <QFontMetrics>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionProgressBar>
#include <QtTest>

namespace {

// Too long to fit whole at a width of 520 but short enough to fit at 1200, as the "wide bar" row
// expects.
const QString LongName = QStringLiteral("Open-XML-SDK_Background_and_Architecture_of_the_Document_Formats_Overview.docx");

// The style the bar draws with, keeping the caption it is given to draw.
class CaptionRecorder : public QProxyStyle {
public:
    // Wraps the Fusion style so the recorded captions come from the same base style on every
    // platform.
    CaptionRecorder() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Only the label is recorded, but every element still goes to the base style so the bar
        // paints as usual.
        if (element == CE_ProgressBarLabel)
            if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option))
                captions << bar->text;
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Mutable because drawControl is const; one entry per label draw, in paint order.
    mutable QStringList captions;
};

} // namespace

class TestTextProgressBar : public QObject {
    Q_OBJECT

private slots:
    // What the bar draws: on one line within the bar, a long name shortened in the middle so
    // that the start of the caption and the end of the name show; the text the run set is
    // kept as it is.
    void captionIsDrawnOnOneLineInsideTheBar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("start"); // the drawn caption starts and ends so
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("idle") << "Progress Bar" << 520 << "Progress Bar" << "Progress Bar" << false;
        QTest::newRow("a short name") << "Processing: a.docx" << 520 << "Processing: a.docx" << "Processing: a.docx"
                                      << false;
        QTest::newRow("a long name") << "Processing: " + LongName << 520 << "Processing: Open-XML-SDK" << "Overview.docx"
                                     << true;
        QTest::newRow("a long name while waiting") << "Processing: " + LongName + ", Please wait.. 12" << 520
                                                   << "Processing: Open-XML" << "docx, Please wait.. 12" << true;
        QTest::newRow("a long name in a wide bar") << "Processing: " + LongName << 1200 << "Processing: " + LongName
                                                   << LongName << false;
        // The line feed is expected as the visible symbol U+240A, so the caption keeps to one
        // line.
        QTest::newRow("a line break in the name") << "Processing: two\nlines.docx" << 520
                                                  << QString::fromUtf8("Processing: two\u240alines.docx")
                                                  << "lines.docx" << false;
        // A tab is expected as U+2409 and a line separator as U+FFFD.
        QTest::newRow("a tab and a line separator") << QString::fromUtf8("Processing: a\tb\u2028c.docx") << 520
                                                    << QString::fromUtf8("Processing: a\u2409b\ufffdc.docx") << "c.docx"
                                                    << false;
    }

    void captionIsDrawnOnOneLineInsideTheBar()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, shortened);
        CaptionRecorder style;
        TextProgressBar bar;
        bar.setStyle(&style);
        bar.resize(width, 27);
        bar.setValue(40);
        bar.setText(text);
        // Renders the widget offscreen, which paints it and so records its caption.
        bar.grab();

        QCOMPARE(style.captions.size(), 1);
        const QString drawn = style.captions[0];
        QVERIFY2(drawn.startsWith(start), qPrintable(drawn));
        QVERIFY2(drawn.endsWith(end), qPrintable(drawn));
        // U+2026 is the ellipsis; it shows exactly when the caption was shortened.
        QCOMPARE(drawn.contains(QChar(0x2026)), shortened);
        for (const QChar c : drawn)
            QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Separator_Line
                         && c.category() != QChar::Separator_Paragraph,
                     qPrintable(drawn));
        // The drawn caption, measured in the bar's own font, must be narrower than the bar.
        QVERIFY2(bar.fontMetrics().horizontalAdvance(drawn) < width, qPrintable(drawn));
        // Shortening changes only what is drawn; text() still returns the full text that was set.
        QCOMPARE(bar.text(), text);
    }

    // The caption is shortened afresh for the bar's width when it changes.
    void captionFollowsTheBarsWidth()
    {
        CaptionRecorder style;
        TextProgressBar bar;
        bar.setStyle(&style);
        bar.setText("Processing: " + LongName);
        bar.resize(520, 27);
        bar.grab();
        // The second paint must record a new caption that fits 1200 pixels, here the whole text,
        // not a copy of the first.
        bar.resize(1200, 27);
        bar.grab();
        QCOMPARE(style.captions.size(), 2);
        QVERIFY(style.captions[0].contains(QChar(0x2026)));
        QCOMPARE(style.captions[1], "Processing: " + LongName);
    }
};

QTEST_MAIN(TestTextProgressBar)
#include "test_text_progress_bar.moc"
