#include "batch/BatchPlan.h"

#include "common/PathOperations.h"
#include "conversion/OutputNaming.h"

#include <QHash>

#include <algorithm>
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

} // namespace

BatchPlan PlanBatch(QList<ListedPath> listed, const QString& outFolder, int shard, int shards)
{
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedPath& a, const ListedPath& b) { return a.path < b.path; });

    BatchPlan plan;
    plan.documents.reserve(listed.size());
    // A path given twice (the paths are absolute and clean, and sorted, so it comes twice
    // in a row) is kept once. The same document under another name (a link) is converted
    // once, under the first name in list order; the later name stays in the list as its
    // duplicate, so that it is named.
    QHash<QString, int> seen;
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
            if (document.problem.isEmpty())
                document.output = outFolder.isEmpty() ? OutputPathBeside(entry.path, QLatin1Char('/'))
                                                      : OutputPathInFolder(entry.path, outFolder, QLatin1Char('/'));
        }
        plan.documents << document;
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
