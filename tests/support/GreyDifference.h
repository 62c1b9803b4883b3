#pragma once

#include <QImage>

#include <cstdlib>

// The fidelity measure of a rendered page: the mean absolute difference of grey levels
// (0..255) between two pictures. Pictures of different sizes (or none) differ by 255.
inline double meanGreyDifference(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 255;
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < ga.height(); ++y) {
        const uchar* ra = ga.constScanLine(y);
        const uchar* rb = gb.constScanLine(y);
        for (int x = 0; x < ga.width(); ++x)
            sum += std::abs(int(ra[x]) - int(rb[x]));
    }
    return sum / (double(ga.width()) * ga.height());
}
