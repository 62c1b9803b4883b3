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

// Builds paths given by name: an empty second field (no listing error, unlike the missing file in
// sortedOnceAndNamed) and no scan root.
QList<ListedPath> documents(const QStringList& paths)
{
    QList<ListedPath> listed;
    for (const QString& path : paths)
        listed << ListedPath{path, {}};
    return listed;
}

// Documents found by a folder's scan, `root` the folder given.
QList<ListedPath> found(const QString& root, const QStringList& paths)
{
    QList<ListedPath> listed;
    for (const QString& path : paths)
        listed << ListedPath{path, {}, root};
    return listed;
}

// Families hold indices into plan.documents; this turns them back into sources so expectations can
// be written as paths.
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
        // An expected error is matched only as a prefix of the parser's message, so wording after
        // that prefix may change without breaking a row.
        QTest::addColumn<QString>("expected"); // the fields that matter, or "error: ..." start

        const auto row = [](const char* name, const QStringList& arguments, const char* expected) {
            QTest::newRow(name) << arguments << QString::fromLatin1(expected);
        };
        // With no options, jobs stays 0 and the share is 1/1; every flag reads 0 and the folders
        // and report are empty.
        row("paths only", {"a.docx", "dir"}, "paths=a.docx,dir out= jobs=0 shard=1/1 r=0 0=0 q=0 skip=0 tree=0 report=");
        row("every option, long", {"--out", "o", "--recursive", "--null", "--jobs", "3", "--shard", "2/8",
                                   "--skip-up-to-date", "--quiet", "--report", "r.jsonl", "--keep-tree", "-"},
            "paths=- out=o jobs=3 shard=2/8 r=1 0=1 q=1 skip=1 tree=1 report=r.jsonl");
        // -oout and -j4 carry their value in the same argument as the letter.
        row("short forms and attached values", {"-oout", "-j4", "-r", "-0", "-q", "x.docx"},
            "paths=x.docx out=out jobs=4 shard=1/1 r=1 0=1 q=1 skip=0 tree=0 report=");
        row("short options together", {"-rq", "-j4", "-o", "out", "dir"},
            "paths=dir out=out jobs=4 shard=1/1 r=1 0=0 q=1 skip=0 tree=0 report=");
        // In a group of short letters, the first that takes a value (j here) uses the rest of the
        // group, so 4 is its value.
        row("together, the last with its value", {"-r0qj4", "dir"}, "paths=dir out= jobs=4 shard=1/1 r=1 0=1 q=1 skip=0 tree=0 report=");
        // When the value-taking letter ends the group, its value is the next argument.
        row("together, the value in the next argument", {"-rqo", "out", "dir"},
            "paths=dir out=out jobs=0 shard=1/1 r=1 0=0 q=1 skip=0 tree=0 report=");
        row("equals forms", {"--out=o", "--jobs=2", "--shard=3/3", "x"}, "paths=x out=o jobs=2 shard=3/3 r=0 0=0 q=0 skip=0 tree=0 report=");
        // Options are read wherever they stand among the paths.
        row("options after the paths", {"a", "-r", "b", "--jobs", "2"}, "paths=a,b out= jobs=2 shard=1/1 r=1 0=0 q=0 skip=0 tree=0 report=");
        row("after --, a dash name is a path", {"--", "-j", "x"}, "paths=-j,x out= jobs=0 shard=1/1 r=0 0=0 q=0 skip=0 tree=0 report=");
        row("after --, options are paths too", {"-r", "--", "--keep-tree", "-rq", "-"},
            "paths=--keep-tree,-rq,- out= jobs=0 shard=1/1 r=1 0=0 q=0 skip=0 tree=0 report=");
        row("report to standard output", {"--report", "-", "-"}, "paths=- out= jobs=0 shard=1/1 r=0 0=0 q=0 skip=0 tree=0 report=-");
        row("keep the tree", {"-r", "--keep-tree", "-o", "o", "d"}, "paths=d out=o jobs=0 shard=1/1 r=1 0=0 q=0 skip=0 tree=1 report=");
        row("keep the tree without an output folder", {"-r", "--keep-tree", "d"}, "error: --keep-tree needs --out");
        row("no paths", {"-r"}, "error: no documents");
        row("unknown option", {"--fast", "x"}, "error: unknown option --fast (try --help)");
        row("unknown option among short ones", {"-rx", "x"}, "error: unknown option -x (try --help)");
        row("unknown options", {"--fast", "-z", "x"}, "error: unknown options --fast, -z (try --help)");
        // These rows check only the "-j needs" / "--jobs needs" start, so the rest of the message
        // is free to change.
        row("jobs zero", {"-j", "0", "x"}, "error: -j needs");
        row("jobs not a number", {"--jobs", "many", "x"}, "error: --jobs needs");
        // -rj4x fails because j takes "4x" as its value, not because of an unknown x.
        row("jobs attached, not a number", {"-rj4x", "x"}, "error: -j needs");
        // A following option is not accepted as -j's value.
        row("jobs taking an option for its value", {"-j", "-r", "x"}, "error: -j needs");
        row("jobs missing", {"x", "-j"}, "error: missing value after '-j'");
        row("shard beyond its count", {"--shard", "4/3", "x"}, "error: --shard needs");
        row("shard zero", {"--shard", "0/3", "x"}, "error: --shard needs");
        row("shard without count", {"--shard", "2", "x"}, "error: --shard needs");
        row("flag with a value", {"--quiet=yes", "x"}, "error: unexpected value after '--quiet'");
        // Standard input, "-", may appear once; a second one is an error, not a dropped duplicate.
        row("standard input twice", {"-", "-"}, "error: \"-\" may be given only once");
        row("empty output folder", {"-o", "", "x"}, "error: -o needs a folder");
        row("empty output folder after =", {"--out=", "x"}, "error: --out needs a folder");
        row("empty report", {"--report=", "x"}, "error: --report needs a file");
        // As a shell's `--report e/*.docx` would hand it the first document.
        row("report onto a document", {"-q", "--report", "e/a.docx", "e/b.docx"},
            "error: --report e/a.docx names a .docx document; the report needs a name of its own");
        // The .docx check ignores case: A.DocX is refused too.
        row("report onto a document, any case", {"--report=e/A.DocX", "x"}, "error: --report e/A.DocX names a .docx document");
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const auto parsed = ParseBatchOptions(arguments);
        // mid(7) strips the "error: " marker (7 characters) from the expectation before the prefix
        // match; errors must also fit on one line.
        if (const QString* error = std::get_if<QString>(&parsed)) {
            QVERIFY2(expected.startsWith(QLatin1String("error: ")), qPrintable(*error));
            QVERIFY2(error->startsWith(expected.mid(7)), qPrintable(*error));
            QVERIFY(!error->contains(QLatin1Char('\n')));
            return;
        }
        const BatchOptions& o = std::get<BatchOptions>(parsed);
        // Every row that parses is a plain conversion; help and version are tested apart.
        QCOMPARE(o.action, BatchOptions::Action::Convert);
        // The first arg() fills %1 and %2 with two strings, and each later arg() fills the lowest
        // marker left, up to %11. Booleans print as 0 or 1.
        const QString seen = QStringLiteral("paths=%1 out=%2 jobs=%3 shard=%4/%5 r=%6 0=%7 q=%8 skip=%9 tree=%10 report=%11")
                                 .arg(o.paths.join(QLatin1Char(',')), o.outFolder)
                                 .arg(o.jobs)
                                 .arg(o.shard)
                                 .arg(o.shards)
                                 .arg(int(o.recursive))
                                 .arg(int(o.nulSeparated))
                                 .arg(int(o.quiet))
                                 .arg(int(o.skipUpToDate))
                                 .arg(int(o.keepTree))
                                 .arg(o.reportFile);
        QCOMPARE(seen, expected);
    }

    void helpAndVersionWinOverTheRest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        // Help and version are chosen even past unknown options or among short letters; after --,
        // --help is only a path.
        QTest::newRow("--version") << QStringList{"--version"} << int(BatchOptions::Action::Version);
        QTest::newRow("-v") << QStringList{"-v"} << int(BatchOptions::Action::Version);
        QTest::newRow("-v among short options") << QStringList{"-rv", "x"} << int(BatchOptions::Action::Version);
        QTest::newRow("--help past an unknown option") << QStringList{"a", "--help", "--bogus"} << int(BatchOptions::Action::Help);
        QTest::newRow("-h") << QStringList{"-h"} << int(BatchOptions::Action::Help);
        QTest::newRow("after --, no help") << QStringList{"--", "--help"} << int(BatchOptions::Action::Convert);
    }

    void helpAndVersionWinOverTheRest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        // std::get throws if parsing failed, so each of these rows must parse.
        QCOMPARE(int(std::get<BatchOptions>(ParseBatchOptions(arguments)).action), action);
    }

    // The help text is the parser's: every option with its value's name, and the exit status.
    void usageNamesEveryOption()
    {
        const QString usage = BatchUsage();
        // Named as users type it, whatever path the program was started by.
        QVERIFY2(usage.startsWith("Usage: vellumcast-batch [options] PATH...\n"), qPrintable(usage));
        for (const char* option : {"-o, --out <dir>", "--keep-tree", "-r, --recursive", "-0, --null", "-j, --jobs <n>",
                                   "--shard <k/n>", "--skip-up-to-date", "--report <file>", "-q, --quiet", "-h, --help",
                                   "-v, --version", "Exit status:"})
            QVERIFY2(usage.contains(QLatin1String(option)), option);
    }

    void jobs_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<qint64>("availableMiB");
        QTest::addColumn<int>("expected");
        // Memory sets a ceiling below the cores: 1400 MiB allows three jobs of eight, 200 MiB
        // still gives one, and 0 means unknown, so the core count is used.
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
        // JobsFor takes memory in KiB, so the MiB column is multiplied by 1024.
        QCOMPARE(JobsFor(cores, availableMiB * 1024), expected);
    }

    void sortedOnceAndNamed()
    {
        // /d/b.docx appears twice but is planned once; .DOCX counts as a document whatever its
        // case.
        QList<ListedPath> listed = documents({"/d/b.docx", "/d/a.docx", "/d/b.docx", "/e/c.DOCX"});
        listed << ListedPath{"/d/0missing.docx", "no such file or folder"};
        // PlanBatch arguments here: no output folder, share 1 of 1.
        const BatchPlan plan = PlanBatch(listed, QString(), 1, 1);
        QStringList sources;
        for (const PlannedDocument& d : plan.documents)
            sources << d.source;
        // Plain path order: "0missing" sorts before "a" because '0' comes before 'a'. An entry
        // with a listing error is kept in the plan.
        QCOMPARE(sources, QStringList({"/d/0missing.docx", "/d/a.docx", "/d/b.docx", "/e/c.DOCX"}));
        QCOMPARE(plan.documents[0].output, QString());
        // Without an output folder, the .gif lands beside its document; the missing file has no
        // output.
        QCOMPARE(plan.documents[1].output, QString("/d/a.gif"));
        QCOMPARE(plan.documents[3].output, QString("/e/c.gif"));
        // With one share, inShare counts every planned entry, the missing one included.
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
        // A relative link target, so the link resolves inside the temporary folder.
        QVERIFY(QFile::link("report.docx", dir.filePath("Archive-link.docx")));
        const QString link = dir.filePath("Archive-link.docx");
        const QString real = dir.filePath("report.docx");
        const QString other = dir.filePath("other.docx");
        for (int k = 1; k <= 3; ++k) {
            // Sorted, "Archive-link" comes first (uppercase before lowercase), then other, then
            // report. The repeated real and link paths collapse, leaving three entries.
            const BatchPlan plan = PlanBatch(documents({real, link, other, real, link}), QString(), k, 3);
            QCOMPARE(plan.documents.size(), 3);
            QCOMPARE(plan.documents[0].source, link);
            QCOMPARE(plan.documents[0].sameAs, -1);
            // The real file is the later name, so it only points back through sameAs at index 0
            // and gets no output of its own.
            QCOMPARE(plan.documents[2].source, real);
            QCOMPARE(plan.documents[2].sameAs, 0);
            QCOMPARE(plan.documents[2].output, QString());
            QCOMPARE(plan.documents[2].family, plan.documents[0].family);
            // Share k owns families whose number modulo 3 is k - 1; only that share lists index 2.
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
        // Sorted: /a/report, /m/other, /z/report. Both report.docx map to /out/report.gif, so the
        // later one in list order is refused.
        const BatchPlan plan = PlanBatch(documents({"/z/report.docx", "/a/report.docx", "/m/other.docx"}), "/out", 1, 1);
        QCOMPARE(plan.documents[0].source, QString("/a/report.docx"));
        QCOMPARE(plan.documents[0].refusal, QString());
        QCOMPARE(plan.documents[2].source, QString("/z/report.docx"));
        QCOMPARE(plan.documents[2].refusal, QString("its pages would replace those of /a/report.docx"));
        // Putting both names in one family keeps them in one share, so the refusal is made against
        // the kept document in every share.
        QCOMPARE(plan.documents[2].family, plan.documents[0].family);
        QVERIFY(plan.documents[1].family != plan.documents[0].family);
    }

    void familiesJoinPageNames_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("family"); // of the first document
        // a_2.docx is named like a page of a.docx in the same folder, so they form one family; b
        // stays apart.
        QTest::newRow("page name of another") << QStringList{"/d/a.docx", "/d/a_2.docx", "/d/b.docx"}
                                              << QStringList{"/d/a.docx", "/d/a_2.docx"};
        // Families chain: a_1 joins a, and a_1_3 joins a_1. a_01 sorts second but is not taken in,
        // so family order skips it.
        QTest::newRow("chain") << QStringList{"/d/a.docx", "/d/a_1.docx", "/d/a_1_3.docx", "/d/a_01.docx"}
                               << QStringList{"/d/a.docx", "/d/a_1.docx", "/d/a_1_3.docx"};
        QTest::newRow("other folder is no page") << QStringList{"/d/a.docx", "/e/a_2.docx"} << QStringList{"/d/a.docx"};
        // Neither numbered name is a page name of the other, so each is alone.
        QTest::newRow("numbered names alone") << QStringList{"/d/r_2019_01.docx", "/d/r_2019_02.docx"}
                                              << QStringList{"/d/r_2019_01.docx"};
    }

    void familiesJoinPageNames()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, family);
        const BatchPlan plan = PlanBatch(documents(paths), QString(), 1, 1);
        // Before any size ordering, the first family is the one of the first document in sorted
        // order.
        QCOMPARE(sourcesOf(plan, plan.families.first()), family);
    }

    // Several jobs take the largest families first (a family's size is its documents'
    // together); equal sizes keep list order, and a family's own order never changes.
    void largestFamiliesFirst()
    {
        BatchPlan plan = PlanBatch(documents({"/d/a.docx", "/d/a_2.docx", "/d/b.docx", "/d/c.docx", "/d/e.docx"}),
                                   QString(), 1, 1);
        // A family's size is the sum of its documents: a and a_2 give 60, b 70, c 5, e -1. The
        // order is therefore 70, 60, 5, -1.
        const QHash<QString, qint64> sizes{{"/d/a.docx", 10}, {"/d/a_2.docx", 50}, {"/d/b.docx", 70},
                                           {"/d/c.docx", 5}, {"/d/e.docx", -1}};
        LargestFamiliesFirst(plan, [&](const QString& source) { return sizes.value(source); });
        QList<QStringList> order;
        for (const QList<int>& family : plan.families)
            order << sourcesOf(plan, family);
        // Inside the a family, a stays before the larger a_2: only whole families move.
        QCOMPARE(order, (QList<QStringList>{{"/d/b.docx"}, {"/d/a.docx", "/d/a_2.docx"}, {"/d/c.docx"}, {"/d/e.docx"}}));
    }

    // With --keep-tree, each document found in a folder goes into its folder's place below
    // the output folder; documents named themselves stay flat. Without it, the same names
    // meet, and the refusal names --keep-tree only where it would keep them apart.
    void keepTreeOutputs_data()
    {
        QTest::addColumn<bool>("keepTree");
        QTest::addColumn<QStringList>("expected"); // source -> output or refusal, in list order
        // Kept: scanned documents go under their folder relative to /a. /n/report.docx was named
        // directly, so it stays flat and meets /a/report.docx. Its refusal carries no --keep-tree
        // hint, since keeping the tree would not part them.
        QTest::newRow("kept") << true
                              << QStringList{"/a/report.docx -> /out/report.gif", "/a/x/2019/report.docx -> /out/x/2019/report.gif",
                                             "/a/y/report.docx -> /out/y/report.gif", "/n/named.docx -> /out/named.gif",
                                             "/n/report.docx refused: its pages would replace those of /a/report.docx"};
        // Flat: all three scanned report.docx map to /out/report.gif. The two that --keep-tree
        // would separate get the hint; /n/report.docx does not.
        QTest::newRow("flat") << false
                              << QStringList{"/a/report.docx -> /out/report.gif",
                                             "/a/x/2019/report.docx refused: its pages would replace those of /a/report.docx "
                                             "(--keep-tree puts each into a folder like its own)",
                                             "/a/y/report.docx refused: its pages would replace those of /a/report.docx "
                                             "(--keep-tree puts each into a folder like its own)",
                                             "/n/named.docx -> /out/named.gif",
                                             "/n/report.docx refused: its pages would replace those of /a/report.docx"};
    }

    void keepTreeOutputs()
    {
        QFETCH(bool, keepTree);
        QFETCH(QStringList, expected);
        // Sorted order: /a/report, /a/x/2019/report, /a/y/report, /n/named, /n/report. Indices 0
        // and 1 below refer to these.
        QList<ListedPath> listed = found("/a", {"/a/y/report.docx", "/a/report.docx", "/a/x/2019/report.docx"});
        listed += documents({"/n/report.docx", "/n/named.docx"});
        const BatchPlan plan = PlanBatch(listed, "/out", 1, 1, keepTree);
        QStringList seen;
        for (const PlannedDocument& d : plan.documents)
            seen << (d.refusal.isEmpty() ? d.source + " -> " + d.output : d.source + " refused: " + d.refusal);
        QCOMPARE(seen, expected);
        QCOMPARE(plan.documents[1].subfolder, keepTree ? QString("x/2019") : QString());
        QCOMPARE(plan.documents[0].subfolder, QString());
    }

    // A document found both ways, or by two folders given, goes where the outermost folder
    // puts it, whatever the order of the paths: every share decides alike.
    void keepTreeFoundTwice_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::newRow("outer folder first") << false;
        QTest::newRow("outer folder last") << true;
    }

    void keepTreeFoundTwice()
    {
        QFETCH(bool, reversed);
        // The same file is found from /a (subfolder x), from /a/x (no subfolder) and named
        // directly (flat).
        QList<ListedPath> listed = found("/a", {"/a/x/d.docx"});
        listed += found("/a/x", {"/a/x/d.docx"});
        listed += documents({"/a/x/d.docx"});
        // Reversing proves the outermost root wins by folder, not by first appearance.
        if (reversed)
            std::reverse(listed.begin(), listed.end());
        const BatchPlan plan = PlanBatch(listed, "/out", 1, 1, true);
        QCOMPARE(plan.documents.size(), 1);
        QCOMPARE(plan.documents[0].output, QString("/out/x/d.gif"));
        QCOMPARE(plan.documents[0].subfolder, QString("x"));
    }

    // Every document in exactly one share, whole families together, and the same decisions
    // (outputs, refusals, families) in every share, with the tree kept or not.
    void sharesCoverTheListOnce_data()
    {
        QTest::addColumn<bool>("keepTree");
        QTest::newRow("flat") << false;
        QTest::newRow("tree kept") << true;
    }

    void sharesCoverTheListOnce()
    {
        QFETCH(bool, keepTree);
        QStringList paths;
        // The folder cycles over 3 and the name over 7. Since 3 and 7 share no factor, the 40
        // paths hold all 21 pairs and repeat 19. With the three doc.docx below, that gives 24
        // documents.
        for (int i = 0; i < 40; ++i)
            paths << QStringLiteral("/r/f%1/doc_%2.docx").arg(i % 3).arg(i % 7);
        // These doc.docx files share a name across folders, and their folders' doc_N files are
        // named like their pages, so families and name clashes both come into play.
        paths << "/r/f0/doc.docx" << "/r/f1/doc.docx" << "/r/doc.docx";
        const int shards = 3;
        // The single-share plan is the reference that every share is compared against.
        const BatchPlan whole = PlanBatch(found("/r", paths), "/out", 1, 1, keepTree);
        QList<int> seen;
        for (int k = 1; k <= shards; ++k) {
            // Each share plans from the reversed input, so any dependence on input order would
            // show as a mismatch.
            QList<ListedPath> reversed = found("/r", paths);
            std::reverse(reversed.begin(), reversed.end());
            const BatchPlan share = PlanBatch(reversed, "/out", k, shards, keepTree);
            QCOMPARE(share.documents.size(), whole.documents.size());
            for (qsizetype i = 0; i < whole.documents.size(); ++i) {
                QCOMPARE(share.documents[i].source, whole.documents[i].source);
                QCOMPARE(share.documents[i].output, whole.documents[i].output);
                QCOMPARE(share.documents[i].refusal, whole.documents[i].refusal);
                QCOMPARE(share.documents[i].family, whole.documents[i].family);
            }
            qsizetype count = 0;
            for (const QList<int>& family : share.families) {
                for (int index : family) {
                    // A share lists only families whose number modulo the share count is k - 1.
                    QCOMPARE(share.documents[index].family % shards, k - 1);
                    seen << index;
                    ++count;
                }
            }
            // inShare must equal the documents across this share's families.
            QCOMPARE(count, share.inShare);
        }
        // Sorted, the indices seen across the three shares must be exactly 0..n-1: a document in
        // two shares would repeat, and one in none would leave a gap.
        std::sort(seen.begin(), seen.end());
        QList<int> all(whole.documents.size());
        std::iota(all.begin(), all.end(), 0);
        QCOMPARE(seen, all);
        // Kept apart, no two documents meet; flat, the same names do.
        const bool anyRefused = std::any_of(whole.documents.cbegin(), whole.documents.cend(),
                                            [](const PlannedDocument& d) { return !d.refusal.isEmpty(); });
        // Flat output makes the same names clash, so refusals appear; with the tree kept, every
        // output path differs, so none do.
        QCOMPARE(anyRefused, !keepTree);
    }
};

QTEST_GUILESS_MAIN(TestBatchPlan)
#include "test_batch_plan.moc"
