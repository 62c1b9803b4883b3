#include "batch/BatchPlan.h"

#include "common/PathOperations.h"
#include "conversion/OutputNaming.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// Families by union: each document joins the family of the first document that shares
// or neighbours its output stem.
class Families {
public:
    explicit Families(qsizetype size) : parent_(size) { std::iota(parent_.begin(), parent_.end(), 0); }

    int leader(int index)
    {
        while (parent_[index] != index)
            index = parent_[index] = parent_[parent_[index]];
        return index;
    }

    // The leader is always the smaller list index: the first in list order.
    void join(int a, int b)
    {
        a = leader(a);
        b = leader(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<int> parent_;
};

// Orders the entries by path; of one path given several ways, one found in a folder comes
// first, from the outermost folder, so that the one kept does not depend on the order given.
bool listedBefore(const ListedPath& a, const ListedPath& b)
{
    if (a.path != b.path)
        return a.path < b.path;
    const auto rootRank = [](const ListedPath& entry) {
        return entry.root.isEmpty() ? std::numeric_limits<qsizetype>::max() : entry.root.size();
    };
    return rootRank(a) < rootRank(b);
}

// The folder of `path` below `root` ("2019/letters"), empty when it is `root` itself. Both are
// absolute and clean, and the scan found `path` below `root` without following a link.
QString subfolderOf(const QString& path, const QString& root)
{
    const QString relative = QDir(root).relativeFilePath(QFileInfo(path).path());
    if (relative == QLatin1String(".") || relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")))
        return {};
    return relative;
}

// Whether two documents refused for one output name would each have a name of their own
// with --keep-tree: both were found in folders, and their folders differ.
bool keptApartByTree(const ListedPath& a, const ListedPath& b)
{
    return !a.root.isEmpty() && !b.root.isEmpty() && QFileInfo(a.path).path() != QFileInfo(b.path).path();
}

} // namespace

BatchPlan PlanBatch(QList<ListedPath> listed, const QString& outFolder, int shard, int shards, bool keepTree)
{
    std::stable_sort(listed.begin(), listed.end(), listedBefore);

    BatchPlan plan;
    plan.documents.reserve(listed.size());
    // A path given twice (the paths are absolute and clean, and sorted, so it comes twice
    // in a row) is kept once. The same document under another name (a link) is converted
    // once, under the first name in list order; the later name stays in the list as its
    // duplicate, so that it is named.
    QHash<QString, int> seen;
    QList<qsizetype> entryOf; // the entry of `listed` that each planned document is
    entryOf.reserve(listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const ListedPath& entry = listed[i];
        if (i > 0 && listed[i - 1].path == entry.path)
            continue;
        const QString resolved = entry.problem.isEmpty() ? ResolvedPath(entry.path) : QString();
        const QString key = resolved.isEmpty() ? entry.path : resolved;
        PlannedDocument document;
        document.source = entry.path;
        document.problem = entry.problem;
        if (const auto first = seen.constFind(key); first != seen.cend()) {
            document.sameAs = *first;
        } else {
            seen.insert(key, int(plan.documents.size()));
            if (document.problem.isEmpty()) {
                if (keepTree && !outFolder.isEmpty() && !entry.root.isEmpty())
                    document.subfolder = subfolderOf(entry.path, entry.root);
                document.output = outFolder.isEmpty() ? OutputPathBeside(entry.path, QLatin1Char('/'))
                    : document.subfolder.isEmpty()
                    ? OutputPathInFolder(entry.path, outFolder, QLatin1Char('/'))
                    : OutputPathInFolder(entry.path, outFolder + QLatin1Char('/') + document.subfolder, QLatin1Char('/'));
            }
        }
        plan.documents << document;
        entryOf << i;
    }
    seen.clear();

    // Output stems meet when they are equal or one is a page name of the other.
    Families families(plan.documents.size());
    QHash<QString, int> byStem;
    for (int i = 0; i < plan.documents.size(); ++i) {
        PlannedDocument& document = plan.documents[i];
        if (document.output.isEmpty())
            continue;
        const QString stem = OutputStemOf(document.output);
        if (const auto first = byStem.constFind(stem); first != byStem.cend()) {
            document.refusal = QStringLiteral("its pages would replace those of %1").arg(plan.documents[*first].source);
            if (!keepTree && !outFolder.isEmpty() && keptApartByTree(listed[entryOf[*first]], listed[entryOf[i]]))
                document.refusal += QStringLiteral(" (--keep-tree puts each into a folder like its own)");
            families.join(*first, i);
        } else {
            byStem.insert(stem, i);
        }
    }
    for (auto it = byStem.cbegin(); it != byStem.cend(); ++it) {
        if (const std::optional<QString> pageOf = PageOwnerOf(it.key())) {
            if (const auto owner = byStem.constFind(*pageOf); owner != byStem.cend())
                families.join(*owner, *it);
        }
    }
    byStem.clear();
    for (int i = 0; i < plan.documents.size(); ++i) {
        if (plan.documents[i].sameAs >= 0)
            families.join(plan.documents[i].sameAs, i);
    }

    // A family belongs to the share of its first document; its members keep list order.
    QHash<int, qsizetype> familyAt;
    for (int i = 0; i < plan.documents.size(); ++i) {
        const int leader = families.leader(i);
        plan.documents[i].family = leader;
        if (leader % shards != shard - 1)
            continue;
        ++plan.inShare;
        if (const auto at = familyAt.constFind(leader); at != familyAt.cend()) {
            plan.families[*at] << i;
        } else {
            familyAt.insert(leader, plan.families.size());
            plan.families << QList<int>{i};
        }
    }
    return plan;
}

void LargestFamiliesFirst(BatchPlan& plan, const std::function<qint64(const QString&)>& sizeOf)
{
    QList<std::pair<qint64, qsizetype>> sizes; // total size, place in list order
    for (qsizetype i = 0; i < plan.families.size(); ++i) {
        qint64 total = 0;
        for (const int index : plan.families[i])
            total += std::max<qint64>(0, sizeOf(plan.documents[index].source));
        sizes.append({total, i});
    }
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<QList<int>> ordered;
    ordered.reserve(sizes.size());
    for (const auto& [size, place] : std::as_const(sizes))
        ordered.append(std::move(plan.families[place]));
    plan.families = std::move(ordered);
}
