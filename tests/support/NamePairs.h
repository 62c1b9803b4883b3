#pragma once

// Two documents whose output names are alike, and which of them a run converts: one table
// that the window's run and the batch command (one job, two jobs, two shares at once) are
// all held to. Documents are written for the stand-in tool (FakeTool).
//
// The decision is the same in every mode. Two documents whose output stems can never give
// one file name (PageNames::canMeet: "report" and "report_02", "a" and "A", "x" and "x_0",
// "x_-1", "x_+2", "x_ 2", "x_1.5", a number beyond the largest page) are both converted,
// whatever their order and page counts. Of two that can ("a" and "a_2", "x" and "x_1"), the
// first in list order is converted; the second is refused when what the first wrote, or
// could write, takes one of its names: "a_2" after an "a" of two pages (it wrote a_2.gif),
// "a" after "a_2" whatever its own page count (unknown before it is converted, and two pages
// would replace a_2.gif). They are converted one after the other in list order by one job
// of one share, so no job that ends sooner changes that.

#include "conversion/PageMarks.h"
#include "pagenames/PageNames.h"
#include "tests/support/FakeTool.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTest>

struct NamePair {
    QString tag;
    QString first;       // under the test's folder, the first in list order
    int firstPages = 1;
    QString second;
    int secondPages = 1;
    bool intoOneFolder;  // pages into "out"; otherwise beside each document
    bool firstConverted;
    bool secondConverted;
    bool withLongDocument = false;

    // A document that sorts before the pair, in the first one's folder, and takes a while:
    // with two jobs the other job takes the pair meanwhile, with two shares the pair's
    // documents fall into other shares.
    QString longDocument() const { return QFileInfo(first).path() + QStringLiteral("/0long.docx"); }
    static constexpr int LongPages = 30;
};

inline QList<NamePair> NamePairs()
{
    QList<NamePair> pairs;
    const auto oneFolder = [&](const QString& tag, const QString& a, int aPages, const QString& b, int bPages, bool aConverted,
                               bool bConverted) {
        pairs << NamePair{"one folder: " + tag, "d/" + a + ".docx", aPages, "d/" + b + ".docx", bPages, false, aConverted, bConverted};
    };
    const auto twoFolders = [&](const QString& tag, const QString& a, int aPages, const QString& b, int bPages, bool aConverted,
                                bool bConverted) {
        pairs << NamePair{"two folders: " + tag, "a/" + a + ".docx", aPages, "b/" + b + ".docx", bPages, true, aConverted, bConverted};
    };
    // Stems that never meet.
    const QStringList apart{"x_0", "x_-1", "x_+2", "x_ 2", "x_1.5", "x_02", "x_2147483648", "x_99999999999999999999999"};

    oneFolder("report, report_02", "report", 1, "report_02", 1, true, true);
    oneFolder("a, a_2", "a", 1, "a_2", 1, true, true);
    oneFolder("a of two pages, a_2", "a", 2, "a_2", 1, true, false);
    oneFolder("x, x_1", "x", 1, "x_1", 1, true, true);
    oneFolder("x of two pages, x_1", "x", 2, "x_1", 1, true, false);
    oneFolder("A, a", "A", 2, "a", 2, true, true);
    for (const QString& name : apart)
        oneFolder("x of two pages, " + name, "x", 2, name, 1, true, true);

    twoFolders("report_02, report", "report_02", 1, "report", 1, true, true);
    twoFolders("report, report", "report", 1, "report", 1, true, false);
    twoFolders("a, a_2", "a", 1, "a_2", 1, true, true);
    twoFolders("a of two pages, a_2", "a", 2, "a_2", 1, true, false);
    twoFolders("a_2, a", "a_2", 1, "a", 1, true, false);
    twoFolders("x of two pages, x_1", "x", 2, "x_1", 1, true, false);
    twoFolders("x_1, x", "x_1", 1, "x", 1, true, false);
    twoFolders("a, A", "a", 2, "A", 2, true, true);
    twoFolders("x_2147483647, x", "x_2147483647", 1, "x", 2, true, false);
    for (const QString& name : apart)
        twoFolders(name + ", x of two pages", name, 1, "x", 2, true, true);

    const qsizetype count = pairs.size();
    for (qsizetype i = 0; i < count; ++i) {
        NamePair withLong = pairs[i];
        withLong.tag += ", a long document first";
        withLong.withLongDocument = true;
        pairs << withLong;
    }
    return pairs;
}

// One pair written under `root`: the documents' paths in list order, and the output folder
// ("Save results to this folder:" or -o), empty for beside each document.
struct NamePairFiles {
    QStringList documents;
    QString outFolder;
};

inline NamePairFiles WriteNamePair(const QString& root, const NamePair& pair)
{
    NamePairFiles files;
    const auto write = [&](const QString& relative, QStringList directives) {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        FakeTool::writeDocument(path, directives);
        files.documents << path;
    };
    if (pair.withLongDocument)
        write(pair.longDocument(), {QStringLiteral("pages=%1").arg(NamePair::LongPages), QStringLiteral("page_sleep_ms=3")});
    write(pair.first, {QStringLiteral("pages=%1").arg(pair.firstPages)});
    write(pair.second, {QStringLiteral("pages=%1").arg(pair.secondPages)});
    if (pair.intoOneFolder) {
        files.outFolder = root + QStringLiteral("/out");
        QDir().mkpath(files.outFolder);
    }
    return files;
}

// Every .gif in the folders the pair's pages can go to, with the document whose mark it
// carries ("" when it is none of them).
inline QMap<QString, QString> PagesFound(const NamePairFiles& files)
{
    QStringList folders;
    if (!files.outFolder.isEmpty())
        folders << files.outFolder;
    for (const QString& document : files.documents)
        if (const QString folder = QFileInfo(document).path(); !folders.contains(folder))
            folders << folder;
    QMap<QString, QString> found;
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.gif")}, QDir::Files | QDir::Hidden)) {
            const QString path = folder + QLatin1Char('/') + name;
            const MarkedFile file = LookAt(path);
            found.insert(path, QString());
            for (const QString& document : files.documents)
                if (const std::optional<pagemark::Digest> digest = SourceDigest(document); digest && IsOwnPage(file, *digest))
                    found.insert(path, document);
        }
    }
    return found;
}

// What PagesFound should see after a run that decided as the pair says: the pages of the
// documents converted, by the tool's names, each with its document.
inline QMap<QString, QString> PagesExpected(const NamePairFiles& files, const NamePair& pair)
{
    QMap<QString, QString> expected;
    const auto add = [&](const QString& document, int pages) {
        const QString stem = QFileInfo(document).completeBaseName();
        const QString folder = files.outFolder.isEmpty() ? QFileInfo(document).path() : files.outFolder;
        const std::string output = (folder + QLatin1Char('/') + stem + QStringLiteral(".gif")).toStdString();
        for (const std::string& name : PageNames::namesFor<char>(output, pages))
            expected.insert(QString::fromStdString(name), document);
    };
    const qsizetype first = pair.withLongDocument ? 1 : 0;
    if (pair.withLongDocument)
        add(files.documents[0], NamePair::LongPages);
    if (pair.firstConverted)
        add(files.documents[first], pair.firstPages);
    if (pair.secondConverted)
        add(files.documents[first + 1], pair.secondPages);
    return expected;
}

// A map as one line, "<mode>: <key>=<value>, ...", keys relative to `root`: compared as text
// so that a failure shows what differs.
inline QString NamePairText(const QString& mode, const QString& root, const QMap<QString, QString>& map)
{
    QStringList entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries << QDir(root).relativeFilePath(it.key()) + QLatin1Char('=')
                + (it.value().startsWith(QLatin1Char('/')) ? QDir(root).relativeFilePath(it.value()) : it.value());
    return mode + QStringLiteral(": ") + entries.join(QStringLiteral(", "));
}

// The rows of a data function: one per pair, its index in NamePairs() as the column "row".
inline void AddNamePairRows()
{
    QTest::addColumn<int>("row");
    const QList<NamePair> pairs = NamePairs();
    for (qsizetype i = 0; i < pairs.size(); ++i)
        QTest::newRow(qPrintable(pairs[i].tag)) << int(i);
}

// How each document should end ("converted" or "refused"), the long one converted.
inline QMap<QString, QString> StatusesExpected(const NamePairFiles& files, const NamePair& pair)
{
    const qsizetype first = files.documents.size() - 2;
    QMap<QString, QString> expected;
    if (pair.withLongDocument)
        expected.insert(files.documents[0], QStringLiteral("converted"));
    expected.insert(files.documents[first], pair.firstConverted ? QStringLiteral("converted") : QStringLiteral("refused"));
    expected.insert(files.documents[first + 1], pair.secondConverted ? QStringLiteral("converted") : QStringLiteral("refused"));
    return expected;
}
