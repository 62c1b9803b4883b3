// The batch command's decisions before anything runs: its options, the default number of
// jobs, and the plan (order, families, shares, refusals).

#include "batch/BatchOptions.h"
#include "batch/BatchPlan.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

QList<ListedPath> documents(const QStringList& paths)
{
    QList<ListedPath> listed;
    for (const QString& path : paths)
        listed << ListedPath{path, {}};
    return listed;
}

QStringList sourcesOf(const BatchPlan& plan, const QList<int>& indices)
{
    QStringList sources;
    for (int index : indices)
        sources << plan.documents[index].source;
    return sources;
}

} // namespace

class TestBatchPlan : public QObject {
    Q_OBJECT
private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // the fields that matter, or "error: ..." start

        const auto row = [](const char* name, const QStringList& arguments, const char* expected) {
            QTest::newRow(name) << arguments << QString::fromLatin1(expected);
        };
        row("paths only", {"a.docx", "dir"}, "paths=a.docx,dir out= jobs=0 shard=1/1 r=0 0=0 q=0 skip=0 report=");
        row("every option, long", {"--out", "o", "--recursive", "--null", "--jobs", "3", "--shard", "2/8",
                                   "--skip-up-to-date", "--quiet", "--report", "r.jsonl", "-"},
            "paths=- out=o jobs=3 shard=2/8 r=1 0=1 q=1 skip=1 report=r.jsonl");
        row("short forms and attached values", {"-oout", "-j4", "-r", "-0", "-q", "x.docx"},
            "paths=x.docx out=out jobs=4 shard=1/1 r=1 0=1 q=1 skip=0 report=");
        row("equals forms", {"--out=o", "--jobs=2", "--shard=3/3", "x"}, "paths=x out=o jobs=2 shard=3/3 r=0 0=0 q=0 skip=0 report=");
        row("after --, a dash name is a path", {"--", "-j", "x"}, "paths=-j,x out= jobs=0 shard=1/1 r=0 0=0 q=0 skip=0 report=");
        row("no paths", {"-r"}, "error: no documents");
        row("unknown option", {"--fast", "x"}, "error: unknown option --fast");
        row("jobs zero", {"-j", "0", "x"}, "error: -j needs");
        row("jobs not a number", {"--jobs", "many", "x"}, "error: --jobs needs");
        row("jobs missing", {"x", "-j"}, "error: -j needs");
        row("shard beyond its count", {"--shard", "4/3", "x"}, "error: --shard needs");
        row("shard zero", {"--shard", "0/3", "x"}, "error: --shard needs");
        row("shard without count", {"--shard", "2", "x"}, "error: --shard needs");
        row("flag with a value", {"--quiet=yes", "x"}, "error: --quiet takes no value");
        row("standard input twice", {"-", "-"}, "error: \"-\" may be given only once");
        row("empty output folder", {"-o", "", "x"}, "error: -o needs a folder");
        // As a shell's `--report e/*.docx` would hand it the first document.
        row("report onto a document", {"-q", "--report", "e/a.docx", "e/b.docx"},
            "error: --report e/a.docx names a .docx document; the report needs a name of its own");
        row("report onto a document, any case", {"--report=e/A.DocX", "x"}, "error: --report e/A.DocX names a .docx document");
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const auto parsed = ParseBatchOptions(arguments);
        if (const QString* error = std::get_if<QString>(&parsed)) {
            QVERIFY2(expected.startsWith(QLatin1String("error: ")), qPrintable(*error));
            QVERIFY2(error->startsWith(expected.mid(7)), qPrintable(*error));
            QVERIFY(!error->contains(QLatin1Char('\n')));
            return;
        }
        const BatchOptions& o = std::get<BatchOptions>(parsed);
        const QString seen = QStringLiteral("paths=%1 out=%2 jobs=%3 shard=%4/%5 r=%6 0=%7 q=%8 skip=%9 report=%10")
                                 .arg(o.paths.join(QLatin1Char(',')), o.outFolder)
                                 .arg(o.jobs)
                                 .arg(o.shard)
                                 .arg(o.shards)
                                 .arg(int(o.recursive))
                                 .arg(int(o.nulSeparated))
                                 .arg(int(o.quiet))
                                 .arg(int(o.skipUpToDate))
                                 .arg(o.reportFile);
        QCOMPARE(seen, expected);
    }

    void helpAndVersionWinOverTheRest()
    {
        QCOMPARE(std::get<BatchOptions>(ParseBatchOptions({"--version"})).action, BatchOptions::Action::Version);
        QCOMPARE(std::get<BatchOptions>(ParseBatchOptions({"a", "--help", "--bogus"})).action, BatchOptions::Action::Help);
    }

    void jobs_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<qint64>("availableMiB");
        QTest::addColumn<int>("expected");
        QTest::newRow("memory enough") << 8 << qint64(16 * 1024) << 8;
        QTest::newRow("memory for three") << 8 << qint64(1400) << 3;
        QTest::newRow("memory for none still one") << 4 << qint64(200) << 1;
        QTest::newRow("memory unknown") << 2 << qint64(0) << 2;
    }

    void jobs()
    {
        QFETCH(int, cores);
        QFETCH(qint64, availableMiB);
        QFETCH(int, expected);
        QCOMPARE(JobsFor(cores, availableMiB * 1024), expected);
    }

    void sortedOnceAndNamed()
    {
        QList<ListedPath> listed = documents({"/d/b.docx", "/d/a.docx", "/d/b.docx", "/e/c.DOCX"});
        listed << ListedPath{"/d/0missing.docx", "no such file or folder"};
        const BatchPlan plan = PlanBatch(listed, QString(), 1, 1);
        QStringList sources;
        for (const PlannedDocument& d : plan.documents)
            sources << d.source;
        QCOMPARE(sources, QStringList({"/d/0missing.docx", "/d/a.docx", "/d/b.docx", "/e/c.DOCX"}));
        QCOMPARE(plan.documents[0].output, QString());
        QCOMPARE(plan.documents[1].output, QString("/d/a.gif"));
        QCOMPARE(plan.documents[3].output, QString("/e/c.gif"));
        QCOMPARE(plan.inShare, 4);
    }

    // One document under two names (a link beside it) is converted under the first name in
    // list order; the later name is kept as its duplicate, in the same family and share,
    // right after it. A path given twice stays a single entry.
    void sameDocumentUnderTwoNames()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile document(dir.filePath("report.docx"));
        QVERIFY(document.open(QIODevice::WriteOnly));
        document.close();
        QVERIFY(QFile::link("report.docx", dir.filePath("Archive-link.docx")));
        const QString link = dir.filePath("Archive-link.docx");
        const QString real = dir.filePath("report.docx");
        const QString other = dir.filePath("other.docx");
        for (int k = 1; k <= 3; ++k) {
            const BatchPlan plan = PlanBatch(documents({real, link, other, real, link}), QString(), k, 3);
            QCOMPARE(plan.documents.size(), 3);
            QCOMPARE(plan.documents[0].source, link);
            QCOMPARE(plan.documents[0].sameAs, -1);
            QCOMPARE(plan.documents[2].source, real);
            QCOMPARE(plan.documents[2].sameAs, 0);
            QCOMPARE(plan.documents[2].output, QString());
            QCOMPARE(plan.documents[2].family, plan.documents[0].family);
            const bool inThisShare = plan.documents[0].family % 3 == k - 1;
            for (const QList<int>& family : plan.families)
                if (family.contains(0))
                    QCOMPARE(family, QList<int>({0, 2}));
            QCOMPARE(std::any_of(plan.families.cbegin(), plan.families.cend(), [](const QList<int>& f) { return f.contains(2); }),
                     inThisShare);
        }
    }

    // Two documents with the same name in different folders meet in one output folder:
    // the first in list order keeps the name, the other is refused, and both are in one
    // family, so that every share and every job decides alike.
    void sameNameIntoOneFolder()
    {
        const BatchPlan plan = PlanBatch(documents({"/z/report.docx", "/a/report.docx", "/m/other.docx"}), "/out", 1, 1);
        QCOMPARE(plan.documents[0].source, QString("/a/report.docx"));
        QCOMPARE(plan.documents[0].refusal, QString());
        QCOMPARE(plan.documents[2].source, QString("/z/report.docx"));
        QCOMPARE(plan.documents[2].refusal, QString("its pages would replace those of /a/report.docx"));
        QCOMPARE(plan.documents[2].family, plan.documents[0].family);
        QVERIFY(plan.documents[1].family != plan.documents[0].family);
    }

    void familiesJoinPageNames_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("family"); // of the first document
        QTest::newRow("page name of another") << QStringList{"/d/a.docx", "/d/a_2.docx", "/d/b.docx"}
                                              << QStringList{"/d/a.docx", "/d/a_2.docx"};
        QTest::newRow("chain") << QStringList{"/d/a.docx", "/d/a_1.docx", "/d/a_1_3.docx", "/d/a_01.docx"}
                               << QStringList{"/d/a.docx", "/d/a_1.docx", "/d/a_1_3.docx"};
        QTest::newRow("other folder is no page") << QStringList{"/d/a.docx", "/e/a_2.docx"} << QStringList{"/d/a.docx"};
        QTest::newRow("numbered names alone") << QStringList{"/d/r_2019_01.docx", "/d/r_2019_02.docx"}
                                              << QStringList{"/d/r_2019_01.docx"};
    }

    void familiesJoinPageNames()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, family);
        const BatchPlan plan = PlanBatch(documents(paths), QString(), 1, 1);
        QCOMPARE(sourcesOf(plan, plan.families.first()), family);
    }

    // Every document in exactly one share, whole families together, and the same decisions
    // (outputs, refusals, families) in every share.
    void sharesCoverTheListOnce()
    {
        QStringList paths;
        for (int i = 0; i < 40; ++i)
            paths << QStringLiteral("/f%1/doc_%2.docx").arg(i % 3).arg(i % 7);
        paths << "/f0/doc.docx" << "/f1/doc.docx";
        const int shards = 3;
        const BatchPlan whole = PlanBatch(documents(paths), "/out", 1, 1);
        QList<int> seen;
        for (int k = 1; k <= shards; ++k) {
            QList<ListedPath> reversed = documents(paths);
            std::reverse(reversed.begin(), reversed.end());
            const BatchPlan share = PlanBatch(reversed, "/out", k, shards);
            QCOMPARE(share.documents.size(), whole.documents.size());
            for (qsizetype i = 0; i < whole.documents.size(); ++i) {
                QCOMPARE(share.documents[i].source, whole.documents[i].source);
                QCOMPARE(share.documents[i].refusal, whole.documents[i].refusal);
                QCOMPARE(share.documents[i].family, whole.documents[i].family);
            }
            qsizetype count = 0;
            for (const QList<int>& family : share.families) {
                for (int index : family) {
                    QCOMPARE(share.documents[index].family % shards, k - 1);
                    seen << index;
                    ++count;
                }
            }
            QCOMPARE(count, share.inShare);
        }
        std::sort(seen.begin(), seen.end());
        QList<int> all(whole.documents.size());
        std::iota(all.begin(), all.end(), 0);
        QCOMPARE(seen, all);
    }
};

QTEST_GUILESS_MAIN(TestBatchPlan)
#include "test_batch_plan.moc"
