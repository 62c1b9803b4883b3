#pragma once

#include "conversion/ProgressDisplay.h"

#include <QProgressBar>
#include <QString>

class QFontMetrics;

// A 0..100 progress bar with a caption drawn over it ("Progress Bar" when idle). The caption
// is drawn on one line inside the bar (BarCaption); text() gives it as it was set.
class TextProgressBar : public QProgressBar, public ProgressDisplay {
    Q_OBJECT
public:
    explicit TextProgressBar(QWidget* parent = nullptr);

    // Sets the value rounded to the nearest whole number (halves to even); values outside
    // 0..100 are shown as the nearest end of the range.
    void setValue(double value) override;
    int value() const override { return QProgressBar::value(); }

    void setText(const QString& text) override;
    QString text() const override { return text_; }

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// A caption as a bar `width` pixels wide draws it: on one line, each control character (a
// line break, a tab) shown as its symbol, and when still wider than the bar, shortened in
// the middle with an ellipsis, so that the start ("Processing: ") and the end of a long file
// name both show.
QString BarCaption(const QString& text, const QFontMetrics& metrics, int width);
