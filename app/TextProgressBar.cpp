/*
 * Draws a 0..100 progress bar whose caption is its own stored text instead of a percentage.
 * paintEvent hands the style a caption that BarCaption has flattened to one line and shortened to
 * fit the label. setValue rounds and clamps doubles, and setText repaints and signals only when
 * the text actually changes.
 */
#include "app/TextProgressBar.h"

#include <QFontMetrics>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace {

// Room left free at either end of the caption, inside the bar's frame.
constexpr int CaptionMargin = 4;

QString oneLine(QString text)
{
    for (QChar& c : text) {
        const char16_t code = c.unicode();
        // Codes below 0x20 map into the control pictures by offset, so a tab (0x09) shows as
        // U+2409 and the caption cannot break.
        if (code < 0x20)
            c = QChar(char16_t(0x2400 + code)); // the control pictures: ␊ for a line feed
        else if (code == 0x7f)
            c = QChar(char16_t(0x2421));
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                 || c.category() == QChar::Separator_Paragraph)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

QString BarCaption(const QString& text, const QFontMetrics& metrics, int width)
{
    return metrics.elidedText(oneLine(text), Qt::ElideMiddle, std::max(width, 0));
}

TextProgressBar::TextProgressBar(QWidget* parent)
    : QProgressBar(parent), text_(QStringLiteral("Progress Bar"))
{
    setRange(0, 100);
    QProgressBar::setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TextProgressBar::setValue(double value)
{
    if (std::isnan(value))
        return;
    // With the default rounding mode, halves go to even: 42.5 gives 42, 150 gives 100 and -3 gives
    // 0. A NaN returns earlier and keeps the last value.
    const double shown = std::clamp(std::nearbyint(value), 0.0, 100.0);
    QProgressBar::setValue(static_cast<int>(shown));
}

void TextProgressBar::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    update();
    emit textChanged(text_);
}

void TextProgressBar::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const QRect label = style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, this);
    // A label 200 pixels wide leaves 192 for the caption. Setting option.text makes the style draw
    // this caption in place of the percentage.
    option.text = BarCaption(text_, option.fontMetrics, label.width() - 2 * CaptionMargin);
    painter.drawControl(QStyle::CE_ProgressBar, option);
}
