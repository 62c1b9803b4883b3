#pragma once

#include "conversion/ProgressDisplay.h"

#include <QProgressBar>
#include <QString>

// A 0..100 progress bar with a caption drawn over it ("Progress Bar" when idle).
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

private:
    QString text_;
};
