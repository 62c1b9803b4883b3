// Which pages count as up to date (--skip-up-to-date): pages written by the engine's own GIF
// writer with the mark of the document as it is now, whole or cut short in every way a copy
// that stopped or a full disk leaves them.

#include "tests/support/FileContent.h"
#include "conversion/RunOutcome.h"

#include "engine/pages/GifFile.h"
#include "pagemark/PageMark.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The mark the engine gives page `page` of `pages` of the document at `source`.
pagemark::PageMark markOf(const QString& source, int page, int pages)
{
    struct stat st {};
    ::stat(QFile::encodeName(source).constData(), &st);
    pagemark::PageMark mark;
    mark.page = quint32(page);
    mark.pages = quint32(pages);
    mark.sourceDigest = pagemark::digestOfPath(QFileInfo(source).canonicalFilePath().toStdString());
    mark.sourceSize = quint64(st.st_size);
    mark.sourceModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return mark;
}

// Writes a page as the engine does: a picture of four colours in a pattern that packs
// into many data sub-blocks, with the mark.
void writePage(const QString& path, const pagemark::PageMark& mark)
{
    constexpr int width = 160;
    constexpr int height = 120;
    QByteArray pixels(width * height * 4, Qt::Uninitialized);
    quint32 state = 12345;
    for (int i = 0; i < width * height; ++i) {
        state = state * 1103515245u + 12345u;
        const int shade = int((state >> 16) & 3) * 85;
        pixels[4 * i] = char(shade);
        pixels[4 * i + 1] = char(shade);
        pixels[4 * i + 2] = char(255 - shade);
        pixels[4 * i + 3] = char(255);
    }
    vellumengine::writeGif({reinterpret_cast<const unsigned char*>(pixels.constData()), width, height, width * 4},
                           path.toStdString(), &mark);
}


// Where a page's parts begin: the image descriptor, the first and the last data sub-block,
// the data's terminator and the trailer, found by walking the page's records.
struct Layout {
    qsizetype imageDescriptor = -1;
    qsizetype firstSubBlock = -1;
    qsizetype lastSubBlock = -1;
    qsizetype terminator = -1;
    qsizetype trailer = -1;
};

Layout layoutOf(const QByteArray& gif)
{
    Layout layout;
    const auto byte = [&](qsizetype at) { return at < gif.size() ? quint8(gif[at]) : 0; };
    qsizetype at = 13 + ((byte(10) & 0x80) ? 3 * (2 << (byte(10) & 7)) : 0);
    while (at < gif.size() && byte(at) == 0x21) { // extensions
        at += 2;
        while (byte(at) != 0)
            at += 1 + byte(at);
        ++at;
    }
    layout.imageDescriptor = at;
    at += 10 + 1; // the descriptor and the code size (no local colour table)
    layout.firstSubBlock = at;
    while (byte(at) != 0) {
        layout.lastSubBlock = at;
        at += 1 + byte(at);
    }
    layout.terminator = at;
    layout.trailer = at + 1;
    return layout;
}

} // namespace

class TestUpToDate : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
    }

    // A page whose mark is intact but whose image does not end properly is not up to date;
    // the document is then converted again.
    void onlyWholePagesAreUpToDate_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("upToDate");
        QTest::newRow("whole") << "none" << true;
        QTest::newRow("cut right after the mark") << "after-mark" << false;
        QTest::newRow("cut in the image descriptor") << "in-descriptor" << false;
        QTest::newRow("cut in the first data sub-block") << "in-first-block" << false;
        QTest::newRow("cut halfway through the image data") << "halfway" << false;
        QTest::newRow("cut in the last data sub-block") << "in-last-block" << false;
        QTest::newRow("data's terminator missing") << "no-terminator" << false;
        QTest::newRow("trailer missing") << "no-trailer" << false;
        QTest::newRow("trailer replaced") << "other-trailer" << false;
        QTest::newRow("bytes after the trailer") << "appended" << false;
        QTest::newRow("second of two pages cut halfway") << "second-page" << false;
    }
    void onlyWholePagesAreUpToDate()
    {
        QFETCH(QString, damage);
        QFETCH(bool, upToDate);
        const QString folder = dir_.filePath(damage);
        QVERIFY(QDir().mkpath(folder));
        const QString source = folder + QStringLiteral("/report.docx");
        writtenFile(source, "the document's bytes");
        const bool twoPages = damage == QLatin1String("second-page");
        const QString output = folder + QStringLiteral("/report.gif");
        QStringList pages;
        if (twoPages)
            pages << folder + QStringLiteral("/report_1.gif") << folder + QStringLiteral("/report_2.gif");
        else
            pages << output;
        for (qsizetype i = 0; i < pages.size(); ++i)
            writePage(pages[i], markOf(source, int(i) + 1, int(pages.size())));

        const QString damaged = pages.last();
        QByteArray gif = contentOf(damaged);
        const Layout layout = layoutOf(gif);
        QVERIFY(layout.firstSubBlock < layout.lastSubBlock); // the data takes several sub-blocks
        QCOMPARE(layout.trailer, gif.size() - 1);
        QCOMPARE(gif.at(layout.trailer), ';');
        if (damage == QLatin1String("after-mark"))
            gif.truncate(layout.imageDescriptor);
        else if (damage == QLatin1String("in-descriptor"))
            gif.truncate(layout.imageDescriptor + 5);
        else if (damage == QLatin1String("in-first-block"))
            gif.truncate(layout.firstSubBlock + 100);
        else if (damage == QLatin1String("halfway") || damage == QLatin1String("second-page"))
            gif.truncate((layout.firstSubBlock + layout.terminator) / 2);
        else if (damage == QLatin1String("in-last-block"))
            gif.truncate(layout.lastSubBlock + 2);
        else if (damage == QLatin1String("no-terminator"))
            gif.truncate(layout.terminator);
        else if (damage == QLatin1String("no-trailer"))
            gif.truncate(layout.trailer);
        else if (damage == QLatin1String("other-trailer"))
            gif[layout.trailer] = '\0';
        else if (damage == QLatin1String("appended"))
            gif += QByteArray(512, '\0');
        if (damage != QLatin1String("none"))
            writtenFile(damaged, gif);
        // The mark still reads as it did: only the end of the picture tells.
        QVERIFY(LookAt(damaged).mark == markOf(source, int(pages.size()), int(pages.size())));

        QCOMPARE(UpToDateOutputs(output, source), upToDate ? pages : QStringList());
    }
};

QTEST_GUILESS_MAIN(TestUpToDate)
#include "test_up_to_date.moc"
