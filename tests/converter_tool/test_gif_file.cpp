// Writing a page picture as a GIF file: the palette, the format, and the rule that a
// page name never holds a partial file.

#include "GifFile.h"
#include "VellumEngine.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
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

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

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
