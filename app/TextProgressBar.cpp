#include "app/TextProgressBar.h"

#include <algorithm>
#include <cmath>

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
