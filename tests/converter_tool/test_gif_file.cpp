// Writing a page picture as a GIF file: the palette, the format, and the rule that a
// page name never holds a partial file. Reading back what a page shows: its size and
// whether it is one colour only.

#include "engine/pages/GifFile.h"
#include "engine/VellumEngine.h"
#include "pagemark/WholeGif.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gif_lib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <sys/resource.h>
#include <vector>

namespace {

// A picture of width x height pixels: white paper with a black bar and a red square, in
// the engine's blue-green-red-alpha layout.
struct TestPicture {
    int width;
    int height;
    std::vector<unsigned char> bytes;

    TestPicture(int w, int h)
        : width(w)
        , height(h)
        , bytes(std::size_t(w) * h * 4, 255)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &bytes[(std::size_t(y) * w + x) * 4];
                if (y >= h / 4 && y < h / 4 + 3) { // black bar
                    p[0] = p[1] = p[2] = 0;
                } else if (x < 5 && y < 5) { // red square
                    p[0] = 0;
                    p[1] = 0;
                    p[2] = 255;
                }
            }
    }

    vellumengine::BgraPicture view() const { return {bytes.data(), width, height, width * 4}; }
};

// A GIF as another writer may make it: images that need not cover the screen, palettes of
// their own, transparent pixels.
struct RawImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<GifPixelType> pixels; // row by row
    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<GifColorType> palette = {}; // its own; empty: the screen's
};

struct RawGif {
    int width = 0;
    int height = 0;
    std::vector<GifColorType> palette;
    int background = 0;
    std::vector<RawImage> images;
};

constexpr GifColorType White{255, 255, 255};
constexpr GifColorType Black{0, 0, 0};
constexpr GifColorType Red{255, 0, 0};

// A palette for giflib, whose sizes are powers of two.
ColorMapObject* mapOf(std::vector<GifColorType> colours)
{
    int size = 2;
    while (size < int(colours.size()))
        size *= 2;
    colours.resize(std::size_t(size), White);
    return GifMakeMapObject(size, colours.data());
}

bool writeRaw(const RawGif& raw, const QString& path)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return false;
    EGifSetGifVersion(gif, true);
    ColorMapObject* screenMap = mapOf(raw.palette);
    bool ok = EGifPutScreenDesc(gif, raw.width, raw.height, screenMap->BitsPerPixel, raw.background, screenMap) == GIF_OK;
    GifFreeMapObject(screenMap);
    for (const RawImage& image : raw.images) {
        if (ok && image.transparent != NO_TRANSPARENT_COLOR) {
            GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, image.transparent};
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        }
        ColorMapObject* own = image.palette.empty() ? nullptr : mapOf(image.palette);
        ok = ok && EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, false, own) == GIF_OK;
        if (own)
            GifFreeMapObject(own);
        for (int y = 0; ok && y < image.height; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(image.pixels.data()) + std::size_t(y) * image.width, image.width)
                == GIF_OK;
    }
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// An image of `width` x `height` pixels of index 0, but `index` at the last pixel.
RawImage imageOf(int width, int height, GifPixelType index = 0)
{
    RawImage image{0, 0, width, height, std::vector<GifPixelType>(std::size_t(width) * height, 0)};
    image.pixels.back() = index;
    return image;
}

std::optional<pagemark::GifPicture> pictureIn(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const std::optional<pagemark::GifPicture> picture = pagemark::readPicture(fd);
    ::close(fd);
    return picture;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A GIF in memory decoded with giflib: its first image as red, green, blue per pixel, and
// the number of colours its palette holds. Nothing when giflib cannot read it whole.
struct Decoded {
    int width = 0;
    int height = 0;
    int paletteSize = 0;
    std::vector<unsigned char> rgb;
};

std::optional<Decoded> decode(const std::vector<unsigned char>& file)
{
    struct Reader {
        const std::vector<unsigned char>* file;
        std::size_t at = 0;
    } reader{&file};
    const InputFunc read = [](GifFileType* gif, GifByteType* into, int size) {
        auto& r = *static_cast<Reader*>(gif->UserData);
        const std::size_t n = std::min(std::size_t(size), r.file->size() - r.at);
        std::copy_n(r.file->data() + r.at, n, into);
        r.at += n;
        return int(n);
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, read, &error);
    if (!gif)
        return std::nullopt;
    std::optional<Decoded> decoded;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
        const SavedImage& image = gif->SavedImages[0];
        decoded.emplace();
        decoded->width = image.ImageDesc.Width;
        decoded->height = image.ImageDesc.Height;
        decoded->paletteSize = gif->SColorMap->ColorCount;
        for (int i = 0; i < decoded->width * decoded->height; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[image.RasterBits[i]];
            decoded->rgb.insert(decoded->rgb.end(), {c.Red, c.Green, c.Blue});
        }
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

// How far a decoded GIF is from the picture it was made from: the largest difference of a
// colour's part, and the mean over all pixels of a pixel's largest one.
struct Distance {
    int worst = 0;
    double mean = 0;
};

Distance distance(const Decoded& gif, const std::vector<unsigned char>& bgra)
{
    Distance d;
    const std::size_t pixels = bgra.size() / 4;
    for (std::size_t i = 0; i < pixels; ++i) {
        int pixel = 0;
        for (int c = 0; c < 3; ++c)
            pixel = std::max(pixel, std::abs(int(gif.rgb[i * 3 + c]) - int(bgra[i * 4 + 2 - c])));
        d.worst = std::max(d.worst, pixel);
        d.mean += pixel;
    }
    d.mean /= double(pixels);
    return d;
}

} // namespace

Q_DECLARE_METATYPE(RawGif)

class TestGifFile : public QObject {
    Q_OBJECT

private slots:
    void writesTheSamePixelsAsGif89a()
    {
        QTemporaryDir dir;
        const TestPicture picture(40, 30);
        const QString file = dir.filePath(QStringLiteral("page.gif"));
        vellumengine::writeGif(picture.view(), file.toStdString());

        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(raw.read(6), QByteArray("GIF89a"));

        const QImage image(file);
        QCOMPARE(image.size(), QSize(40, 30));
        QCOMPARE(image.pixel(2, 2), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(20, 8), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(20, 20), qRgb(255, 255, 255));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("page.gif")});
    }

    // The mark rides along without changing the picture: viewers read the same pixels, and
    // the mark reads back from the file as it was given, for every palette size.
    void markedPageReadsBack_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("few colours") << 40;
        QTest::newRow("a reduced palette") << 300;
    }

    void markedPageReadsBack()
    {
        QFETCH(int, side);
        QTemporaryDir dir;
        TestPicture picture(side, side);
        // Many colours in the lower half.
        for (std::size_t i = picture.bytes.size() / 2; side > 100 && i < picture.bytes.size(); i += 4)
            picture.bytes[i] = static_cast<unsigned char>(i / 4 % 251);
        pagemark::PageMark mark;
        mark.page = 2;
        mark.pages = 7;
        mark.sourceDigest = pagemark::digestOfPath("/home/ann/report.docx");
        mark.sourceSize = 123456;
        mark.sourceModifiedNs = 1700000000123456789;
        const QString file = dir.filePath(QStringLiteral("page.gif"));
        vellumengine::writeGif(picture.view(), file.toStdString(), &mark);

        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const std::optional<pagemark::PageMark> read = pagemark::readFrom(raw.handle());
        QVERIFY(read);
        QVERIFY(*read == mark);
        QVERIFY(!raw.readAll().contains("report")); // no readable path
        const QImage image(file);
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(image.pixel(20, side / 4 + 1), qRgb(0, 0, 0));
    }

    void blankPageIsAValidImage()
    {
        QTemporaryDir dir;
        const std::vector<unsigned char> white(16 * 8 * 4, 255);
        const QString file = dir.filePath(QStringLiteral("blank.gif"));
        vellumengine::writeGif({white.data(), 16, 8, 16 * 4}, file.toStdString());
        const QImage image(file);
        QCOMPARE(image.size(), QSize(16, 8));
        QCOMPARE(image.pixel(15, 7), qRgb(255, 255, 255));
    }

    // A page of up to 256 colours keeps every pixel's colour exactly, through the codes
    // that carry its pixels: long runs of one colour, colours changing at every pixel, and
    // enough of them that the code table fills and starts again many times.
    void fewColoursReadBackExactly_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("colours"); // pixel i has colour number hash(i) % colours
        QTest::addColumn<int>("runLength"); // pixels in a row of one colour
        QTest::newRow("one pixel") << 1 << 1 << 1 << 1;
        QTest::newRow("an A4 page of white") << 794 << 1123 << 1 << 1;
        QTest::newRow("two colours alternating") << 64 << 64 << 2 << 1;
        QTest::newRow("five colours in runs") << 333 << 71 << 5 << 37;
        QTest::newRow("256 colours of noise") << 300 << 300 << 256 << 1;
        QTest::newRow("256 colours in short runs") << 517 << 203 << 256 << 3;
    }

    void fewColoursReadBackExactly()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, colours);
        QFETCH(int, runLength);
        std::vector<unsigned char> bytes(std::size_t(width) * height * 4, 255);
        for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
            const unsigned n = (std::uint32_t(i / runLength) * 2654435761u >> 8) % unsigned(colours);
            const unsigned char colour[3] = {static_cast<unsigned char>(255 - n), static_cast<unsigned char>(n * 7),
                                             static_cast<unsigned char>(n / 2)};
            std::copy_n(colour, 3, &bytes[i * 4]);
        }
        vellumengine::GifEncoder encoder;
        const std::optional<Decoded> gif = decode(encoder.encode({bytes.data(), width, height, width * 4}));
        QVERIFY(gif);
        QCOMPARE(gif->width, width);
        QCOMPARE(gif->height, height);
        QCOMPARE(distance(*gif, bytes).worst, 0);
    }

    // Text in two inks, anti-aliased, is more colours than a palette holds but few: each
    // pixel takes a palette colour close to its own, without the noise of dithering.
    void twoInksStayCloseToTheirColours()
    {
        const int width = 256, height = 64;
        std::vector<unsigned char> bytes(std::size_t(width) * height * 4, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &bytes[(std::size_t(y) * width + x) * 4];
                const int paper = (x + y) % 2 ? x : 255 - x; // how much paper shows
                if (y < height / 2) { // black ink
                    p[0] = p[1] = p[2] = static_cast<unsigned char>(paper);
                } else { // purple ink (0x95, 0x18, 0x60)
                    p[2] = static_cast<unsigned char>(0x95 + (255 - 0x95) * paper / 255);
                    p[1] = static_cast<unsigned char>(0x18 + (255 - 0x18) * paper / 255);
                    p[0] = static_cast<unsigned char>(0x60 + (255 - 0x60) * paper / 255);
                }
            }
        vellumengine::GifEncoder encoder;
        const std::optional<Decoded> gif = decode(encoder.encode({bytes.data(), width, height, width * 4}));
        QVERIFY(gif);
        QCOMPARE(gif->paletteSize, 256);
        const Distance d = distance(*gif, bytes);
        QVERIFY2(d.worst <= 4 && d.mean < 1.0, qPrintable(QStringLiteral("worst %1, mean %2").arg(d.worst).arg(d.mean)));
    }

    void manyColoursAreReducedToAnAdaptivePalette()
    {
        // 4096 colours: more than a GIF can hold, so the palette must adapt to the picture.
        const int side = 64;
        std::vector<unsigned char> bytes(std::size_t(side) * side * 4, 255);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                unsigned char* p = &bytes[(std::size_t(y) * side + x) * 4];
                p[0] = static_cast<unsigned char>(x * 4);
                p[1] = static_cast<unsigned char>(y * 4);
                p[2] = static_cast<unsigned char>(255 - x * 2 - y * 2);
            }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rich.gif"));
        vellumengine::writeGif({bytes.data(), side, side, side * 4}, file.toStdString());

        const QImage image(file);
        QCOMPARE(image.size(), QSize(side, side));
        QVERIFY(image.colorCount() <= 256);
        double error = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb got = image.pixel(x, y);
                const unsigned char* want = &bytes[(std::size_t(y) * side + x) * 4];
                error += std::abs(qRed(got) - want[2]) + std::abs(qGreen(got) - want[1]) +
                         std::abs(qBlue(got) - want[0]);
            }
        error /= 3.0 * side * side;
        QVERIFY2(error < 6.0, qPrintable(QStringLiteral("mean error %1").arg(error)));
    }

    // The pages the engine writes, read back: their size, and one colour only when every
    // pixel is, also when the one that is not is the very last of the page.
    void writtenPageShowsItsSizeAndColours_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("darkPixel"); // the pixel (row by row) made black; -1: none
        QTest::addColumn<bool>("oneColour");
        QTest::newRow("white") << 40 << 30 << -1 << true;
        QTest::newRow("landscape, white") << 50 << 20 << -1 << true;
        QTest::newRow("a dot in the first pixel") << 40 << 30 << 0 << false;
        QTest::newRow("a dot in the last pixel") << 40 << 30 << 40 * 30 - 1 << false;
        QTest::newRow("a dot in the middle of a tall page") << 17 << 900 << 17 * 450 + 8 << false;
    }

    void writtenPageShowsItsSizeAndColours()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, darkPixel);
        QFETCH(bool, oneColour);
        std::vector<unsigned char> bytes(std::size_t(width) * height * 4, 255);
        if (darkPixel >= 0)
            std::fill_n(bytes.begin() + darkPixel * 4, 3, 0);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("page.gif"));
        const pagemark::PageMark mark{};
        vellumengine::writeGif({bytes.data(), width, height, width * 4}, file.toStdString(), &mark);
        const std::optional<pagemark::GifPicture> picture = pictureIn(file);
        QVERIFY(picture);
        QCOMPARE(picture->width, width);
        QCOMPARE(picture->height, height);
        QCOMPARE(picture->oneColour, oneColour);
    }

    // Pixels are told apart by the colour they show, not by their palette index.
    void rawGifShowsItsColours_data()
    {
        QTest::addColumn<RawGif>("gif");
        QTest::addColumn<bool>("oneColour");
        QTest::newRow("two indices of one colour") << RawGif{4, 2, {White, White}, 0, {imageOf(4, 2, 1)}} << true;
        QTest::newRow("two colours") << RawGif{4, 2, {White, Black}, 0, {imageOf(4, 2, 1)}} << false;
        RawImage inner = imageOf(2, 2);
        inner.left = inner.top = 1;
        QTest::newRow("an image short of the screen, the background its colour")
            << RawGif{4, 4, {White, Black}, 0, {inner}} << true;
        QTest::newRow("an image short of the screen, the background another colour")
            << RawGif{4, 4, {White, Black}, 1, {inner}} << false;
        RawImage seeThrough = imageOf(4, 2, 2);
        seeThrough.transparent = 2;
        QTest::newRow("a transparent pixel over the same colour") << RawGif{4, 2, {White, Black, Red}, 0, {seeThrough}} << true;
        QTest::newRow("a transparent pixel over another colour") << RawGif{4, 2, {White, Black, Red}, 1, {seeThrough}} << false;
        RawImage ownPalette = imageOf(4, 2, 1);
        ownPalette.palette = {Black, Black};
        QTest::newRow("an image's own palette of one colour") << RawGif{4, 2, {White, Red}, 0, {ownPalette}} << true;
        QTest::newRow("a second image of another colour")
            << RawGif{4, 2, {White, Black}, 0, {imageOf(4, 2), imageOf(1, 1, 1)}} << false;
    }

    void rawGifShowsItsColours()
    {
        QFETCH(RawGif, gif);
        QFETCH(bool, oneColour);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("raw.gif"));
        QVERIFY(writeRaw(gif, file));
        const std::optional<pagemark::GifPicture> picture = pictureIn(file);
        QVERIFY(picture);
        QCOMPARE(picture->width, gif.width);
        QCOMPARE(picture->height, gif.height);
        QCOMPARE(picture->oneColour, oneColour);
    }

    // What is no GIF, or ends before its pixels do, tells nothing.
    void unreadablePictureTellsNothing_data()
    {
        QTest::addColumn<int>("keep"); // bytes of a white page's file kept; -1: text instead
        QTest::newRow("text") << -1;
        QTest::newRow("the header alone") << 13;
        QTest::newRow("cut in its image") << 200;
    }

    void unreadablePictureTellsNothing()
    {
        QFETCH(int, keep);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("page.gif"));
        const std::vector<unsigned char> white(std::size_t(300) * 300 * 4, 255);
        vellumengine::writeGif({white.data(), 300, 300, 300 * 4}, file.toStdString());
        QFile cut(file);
        QVERIFY(cut.size() > 200);
        if (keep < 0) {
            QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
            cut.write("GIF? no, a letter.\n");
            cut.close();
        } else {
            QVERIFY(cut.resize(keep));
        }
        QVERIFY(!pictureIn(file));
    }

    void replacesAnExistingFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("page.gif"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
        old.close();

        vellumengine::writeGif(TestPicture(10, 10).view(), file.toStdString());
        QCOMPARE(QImage(file).size(), QSize(10, 10));
        QCOMPARE(entries(dir.path()).size(), 1);
    }

    void failureLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("target"); // relative to a fresh folder
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder missing") << "missing/page.gif" << "does not exist";
        QTest::newRow("folder is a file") << "file/page.gif" << "is not a folder";
        QTest::newRow("name taken by a folder") << "taken.gif" << "cannot write";
    }
    void failureLeavesNothingBehind()
    {
        QFETCH(QString, target);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.gif")));
        const QStringList before = entries(dir.path());

        const QString file = dir.filePath(target);
        try {
            vellumengine::writeGif(TestPicture(10, 10).view(), file.toStdString());
            QFAIL("the write succeeded");
        } catch (const vellumengine::Error& e) {
            const QString what = QString::fromUtf8(e.what());
            QVERIFY2(what.contains(cause), e.what());
            QVERIFY2(what.contains(file), e.what());
            QCOMPARE(e.kind(), vellumengine::Error::Kind::Write);
        }
        QCOMPARE(entries(dir.path()), before);
        QVERIFY(entries(dir.filePath(QStringLiteral("taken.gif"))).isEmpty());
    }

    // A disk that takes only part of the file: the write fails, naming the page, and neither
    // the page nor the temporary file stays. The limit on file size stands in for
    // a full disk.
    void refusedWriteLeavesNothingBehind()
    {
        QTemporaryDir dir;
        TestPicture picture(300, 300);
        for (std::size_t i = 0; i < picture.bytes.size(); ++i)
            picture.bytes[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
        const QString file = dir.filePath(QStringLiteral("page.gif"));

        rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit small = before;
        small.rlim_cur = 4096;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString what;
        try {
            vellumengine::writeGif(picture.view(), file.toStdString());
        } catch (const vellumengine::Error& e) {
            what = QString::fromUtf8(e.what());
        }
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY2(what.startsWith(QStringLiteral("cannot write ") + file), qPrintable(what));
        QVERIFY(entries(dir.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGifFile)
#include "test_gif_file.moc"
