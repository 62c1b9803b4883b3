#include "platform/CursorFile.h"

#include "platform/StepFailure.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace {

// Cursor and icon files are a few kilobytes; a 256 x 256 icon with its mask stays below 300 KB.
constexpr qint64 LargestFile = 4 * 1024 * 1024;

struct HotSpot {
    int x = -1; // -1: the centre
    int y = -1;
};

// The first image's hot spot, read from the directory of a cursor file (type 2). Its
// header: reserved 0, type, count; each entry: width, height, colours, reserved, hot spot x, y.
HotSpot hotSpotOf(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (bytes.size() < 6 + 16 || qFromLittleEndian<quint16>(data + 2) != 2)
        return {};
    return {qFromLittleEndian<quint16>(data + 6 + 4), qFromLittleEndian<quint16>(data + 6 + 6)};
}

} // namespace

QCursor LoadCursorFile(const QString& path)
{
    // Only an ordinary file: opening a pipe of that name would wait for a writer.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > LargestFile)
        throw StepFailure("Invalid picture");
    QByteArray bytes = file.readAll();
    const HotSpot hot = hotSpotOf(bytes);

    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, hot.x >= 0 ? "cur" : "ico");
    const QImage image = reader.read();
    if (image.isNull())
        throw StepFailure("Invalid picture");
    // A hot spot outside the picture points with the centre.
    const bool inside = hot.x < image.width() && hot.y < image.height();
    return QCursor(QPixmap::fromImage(image), inside ? hot.x : -1, inside ? hot.y : -1);
}
