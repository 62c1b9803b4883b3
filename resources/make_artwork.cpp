// Build-time tool: draws the program icon, the two pointer files that ship beside the
// program, and the picture used by the sample report, and writes them in the formats the
// program expects.
//
//   make_artwork icons <folder>   vellumcast.ico, HAND-M.CUR, drag.ico
//   make_artwork theme <folder> <name>
//                                 the program icon for the desktop's icon theme:
//                                 <size>x<size>/apps/<name>.png and scalable/apps/<name>.svg
//   make_artwork chart <file.png> the bar chart of the sample report
//
// Everything is drawn from shapes (no text), so no font or display is needed.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QtEndian>

#include <cstdio>

namespace {

// ---------------------------------------------------------------------------------------
// Windows icon and cursor files: a directory of images, each a bottom-up bitmap (24 or 32
// bits per pixel) followed by a 1-bit transparency mask.

struct IconImage {
    QImage image;
    int bitsPerPixel = 32; // 24 or 32
};

void putLE16(QByteArray& out, int value)
{
    char bytes[2];
    qToLittleEndian<quint16>(static_cast<quint16>(value), bytes);
    out.append(bytes, 2);
}

void putLE32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    out.append(bytes, 4);
}

QByteArray bitmapOf(const IconImage& icon)
{
    const QImage image = icon.image.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const int colourRow = ((w * icon.bitsPerPixel / 8) + 3) / 4 * 4;
    const int maskRow = ((w + 31) / 32) * 4;

    QByteArray out;
    putLE32(out, 40);     // header size
    putLE32(out, w);
    putLE32(out, 2 * h);  // colour bitmap and mask, one above the other
    putLE16(out, 1);      // planes
    putLE16(out, icon.bitsPerPixel);
    putLE32(out, 0);      // no compression
    putLE32(out, static_cast<quint32>((colourRow + maskRow) * h));
    putLE32(out, 0);
    putLE32(out, 0);
    putLE32(out, 0);
    putLE32(out, 0);

    for (int y = h - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            const bool opaque = qAlpha(p) >= 128;
            if (icon.bitsPerPixel == 24) {
                // Without alpha the mask alone makes a pixel transparent; its colour is black.
                row.append(static_cast<char>(opaque ? qBlue(p) : 0));
                row.append(static_cast<char>(opaque ? qGreen(p) : 0));
                row.append(static_cast<char>(opaque ? qRed(p) : 0));
            } else {
                row.append(static_cast<char>(qBlue(p)));
                row.append(static_cast<char>(qGreen(p)));
                row.append(static_cast<char>(qRed(p)));
                row.append(static_cast<char>(qAlpha(p)));
            }
        }
        row.resize(colourRow, '\0');
        out.append(row);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(image.pixel(x, y)) < 128)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

// An icon file (type 1) or, with a hot spot, a cursor file (type 2).
QByteArray iconFile(const QList<IconImage>& images, const QPoint* hotSpot = nullptr)
{
    QByteArray head;
    putLE16(head, 0);
    putLE16(head, hotSpot ? 2 : 1);
    putLE16(head, static_cast<int>(images.size()));

    QList<QByteArray> bitmaps;
    for (const IconImage& icon : images)
        bitmaps << bitmapOf(icon);

    quint32 offset = static_cast<quint32>(6 + 16 * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QImage& image = images[i].image;
        head.append(static_cast<char>(image.width() >= 256 ? 0 : image.width()));
        head.append(static_cast<char>(image.height() >= 256 ? 0 : image.height()));
        head.append('\0'); // colour count: not a palette image
        head.append('\0');
        putLE16(head, hotSpot ? hotSpot->x() : 1);                    // planes, or hot spot x
        putLE16(head, hotSpot ? hotSpot->y() : images[i].bitsPerPixel); // bit count, or hot spot y
        putLE32(head, static_cast<quint32>(bitmaps[i].size()));
        putLE32(head, offset);
        offset += static_cast<quint32>(bitmaps[i].size());
    }
    for (const QByteArray& bitmap : bitmaps)
        head.append(bitmap);
    return head;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A sheet of paper whose top right corner is cut off by `fold`.
QPainterPath foldedPage(const QRectF& sheet, qreal fold)
{
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - fold, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + fold);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    return page;
}

// ---------------------------------------------------------------------------------------
// The program icon: on a blue tile, a parchment page with lines of text, and in front of it
// a stack of picture frames (the pages it casts into images). Drawn on a 256-unit square.
// The 24-bit image has no alpha: its tile fills the whole square (readers that ignore the
// mask of such an image then show no dark corners).

void drawPictureFrame(QPainter& p, const QRectF& frame, bool front)
{
    QPainterPath outline;
    outline.addRoundedRect(frame, 10, 10);
    p.setPen(QPen(QColor(0x1f, 0x3a, 0x5c), 5));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    if (!front)
        return;
    const QRectF picture = frame.adjusted(12, 12, -12, -12);
    QLinearGradient sky(picture.topLeft(), picture.bottomLeft());
    sky.setColorAt(0, QColor(0x4a, 0x9a, 0xe0));
    sky.setColorAt(1, QColor(0xb8, 0xdc, 0xf8));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(picture);
    p.setBrush(QColor(0xff, 0xc8, 0x2e)); // the sun
    p.drawEllipse(QPointF(picture.right() - 26, picture.top() + 24), 13, 13);
    QPainterPath hills;
    hills.moveTo(picture.left(), picture.bottom());
    hills.lineTo(picture.left(), picture.top() + picture.height() * 0.62);
    hills.quadTo(picture.left() + picture.width() * 0.3, picture.top() + picture.height() * 0.30,
                 picture.left() + picture.width() * 0.55, picture.top() + picture.height() * 0.66);
    hills.quadTo(picture.left() + picture.width() * 0.78, picture.top() + picture.height() * 0.48,
                 picture.right(), picture.top() + picture.height() * 0.60);
    hills.lineTo(picture.right(), picture.bottom());
    hills.closeSubpath();
    p.setBrush(QColor(0x3f, 0x9b, 0x4a));
    p.drawPath(hills);
}

// Draws the icon on `p`, whose unit square is 256 wide; `size` is the size it will be seen at.
void drawProgramIcon(QPainter& p, int size, bool opaque)
{

    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0, QColor(0x3a, 0x6e, 0xa5));
    tile.setColorAt(1, QColor(0x22, 0x44, 0x6c));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    if (opaque)
        p.drawRect(QRectF(0, 0, 256, 256));
    else
        p.drawRoundedRect(QRectF(4, 4, 248, 248), 40, 40);
    // The picture inside the tile, with a margin.
    p.translate(128, 128);
    p.scale(0.82, 0.82);
    p.translate(-128, -128);

    // The page, with its top right corner folded.
    p.setPen(QPen(QColor(0x7a, 0x5a, 0x2e), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xf6, 0xeb, 0xd0));
    p.drawPath(foldedPage(QRectF(28, 14, 162, 212), 40));
    QPainterPath fold;
    fold.moveTo(150, 14);
    fold.lineTo(150, 54);
    fold.lineTo(190, 54);
    fold.closeSubpath();
    p.setBrush(QColor(0xe0, 0xcc, 0x9c));
    p.drawPath(fold);

    // Lines of text; fewer and bolder at small sizes so they stay visible.
    const int lineCount = size <= 32 ? 3 : 6;
    const qreal lineGap = size <= 32 ? 34 : 18;
    p.setPen(QPen(QColor(0x8c, 0x7a, 0x5c), size <= 32 ? 12 : 7, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < lineCount; ++i) {
        const qreal y = 74 + i * lineGap;
        p.drawLine(QPointF(50, y), QPointF(i % 3 == 2 ? 110 : 168, y));
    }

    // The picture frames, back to front.
    drawPictureFrame(p, QRectF(150, 100, 96, 80), false);
    drawPictureFrame(p, QRectF(134, 118, 104, 86), false);
    drawPictureFrame(p, QRectF(112, 138, 132, 108), true);
}

QImage programIcon(int size, bool opaque)
{
    QImage image = canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    drawProgramIcon(p, size, opaque);
    return image;
}

// The icon theme's sizes of application icons, and the drawing itself as SVG.
bool writeThemeIcons(const QString& theme, const QString& name)
{
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !programIcon(size, false).save(file, "PNG")) {
            std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    const QString folder = theme + QStringLiteral("/scalable/apps");
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".svg");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(file));
        return false;
    }
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRectF(0, 0, 256, 256));
    svg.setTitle(name);
    QPainter p;
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(file));
        return false;
    }
    p.setRenderHint(QPainter::Antialiasing);
    drawProgramIcon(p, 256, false);
    if (!p.end())
        return false;
    // The generator writes the painter's font with every group; without a font system that is
    // an empty family of size -1, which SVG readers warn about. The icon has no text.
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(written.readAll());
    written.close();
    text.remove(QRegularExpression(QStringLiteral("\\s+font-(family|size|weight|style)=\"[^\"]*\"")));
    return writeFile(file, text.toUtf8());
}

// ---------------------------------------------------------------------------------------
// The hand pointer: a white hand with a black outline pointing up with its index finger.
// Its hot spot is the fingertip.

const QPoint HandHotSpot(12, 1);

QImage handPointer()
{
    QPainterPath hand;
    hand.setFillRule(Qt::WindingFill);
    hand.addRoundedRect(QRectF(9.5, 0.5, 5, 17), 2.5, 2.5);   // index finger
    hand.addRoundedRect(QRectF(14.5, 9.5, 4.5, 9), 2.2, 2.2);  // middle
    hand.addRoundedRect(QRectF(19, 10.5, 4.5, 9), 2.2, 2.2);   // ring
    hand.addRoundedRect(QRectF(23.5, 12.5, 4, 8), 2, 2);       // little finger
    hand.addRoundedRect(QRectF(9.5, 15, 18, 14.5), 4, 4);      // palm
    QPainterPath thumb;
    thumb.moveTo(10.5, 24);
    thumb.lineTo(4.5, 16.5);
    QPainterPathStroker thumbShape;
    thumbShape.setWidth(5);
    thumbShape.setCapStyle(Qt::RoundCap);
    hand.addPath(thumbShape.createStroke(thumb));
    hand = hand.simplified();

    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    // The gaps between the folded fingers.
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(14.5, 11), QPointF(14.5, 16));
    p.drawLine(QPointF(19, 12), QPointF(19, 17));
    p.drawLine(QPointF(23.5, 14), QPointF(23.5, 18));
    return image;
}

// ---------------------------------------------------------------------------------------
// The drag pointer of the file list: a small page between an up and a down arrow, centred,
// since an icon points with its centre.

QImage dragPointer()
{
    QImage image = canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    p.setBrush(Qt::white);
    p.drawPath(foldedPage(QRectF(10.5, 9.5, 11, 13), 3));
    p.setPen(QPen(QColor(0x1f, 0x3a, 0x5c), 1.2));
    for (qreal y : {14.0, 16.5, 19.0})
        p.drawLine(QPointF(13, y), QPointF(19, y));

    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0x2f, 0x6f, 0xc0));
    const QPolygonF up{QPointF(16, 0.5), QPointF(21.5, 7), QPointF(10.5, 7)};
    const QPolygonF down{QPointF(16, 31.5), QPointF(21.5, 25), QPointF(10.5, 25)};
    p.drawPolygon(up);
    p.drawPolygon(down);
    return image;
}

// ---------------------------------------------------------------------------------------
// The sample report's picture: a bar chart of four quarters for three products.

QImage barChart()
{
    const int width = 640;
    const int height = 360;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF plot(60, 24, 556, 296);
    p.setPen(QPen(QColor(0xd8, 0xd8, 0xd8), 1));
    for (int i = 0; i <= 5; ++i) {
        const qreal y = plot.bottom() - i * plot.height() / 5;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    const QColor colours[3] = {QColor(0x2f, 0x6f, 0xc0), QColor(0xe0, 0x8a, 0x1e), QColor(0x3f, 0x9b, 0x4a)};
    const int values[4][3] = {{42, 30, 18}, {55, 34, 26}, {61, 40, 37}, {78, 44, 52}};
    const qreal groupWidth = plot.width() / 4;
    const qreal barWidth = groupWidth / 4.5;
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (int product = 0; product < 3; ++product) {
            const qreal barHeight = values[quarter][product] / 100.0 * plot.height();
            const qreal left = plot.left() + quarter * groupWidth + (groupWidth - 3 * barWidth) / 2 + product * barWidth;
            p.setPen(Qt::NoPen);
            p.setBrush(colours[product]);
            p.drawRect(QRectF(left + 2, plot.bottom() - barHeight, barWidth - 4, barHeight));
        }
    }
    return image;
}

int usage()
{
    std::fprintf(stderr, "usage: make_artwork icons <folder> | make_artwork theme <folder> <name>"
                         " | make_artwork chart <file.png>\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("theme"))
        return writeThemeIcons(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    if (argc != 3)
        return usage();
    const QString what = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);

    if (what == QLatin1String("icons")) {
        if (!QDir().mkpath(target))
            return 1;
        const QDir folder(target);
        // 32 x 32 at 24 bits for old desktops, the larger sizes with full alpha.
        const QList<IconImage> program{{programIcon(32, true), 24}, {programIcon(48, false), 32},
                                       {programIcon(128, false), 32}, {programIcon(256, false), 32}};
        const bool ok = writeFile(folder.filePath(QStringLiteral("vellumcast.ico")), iconFile(program))
            && writeFile(folder.filePath(QStringLiteral("HAND-M.CUR")), iconFile({{handPointer(), 32}}, &HandHotSpot))
            && writeFile(folder.filePath(QStringLiteral("drag.ico")), iconFile({{dragPointer(), 32}}));
        return ok ? 0 : 1;
    }
    if (what == QLatin1String("chart"))
        return barChart().save(target, "PNG") ? 0 : 1;
    return usage();
}
