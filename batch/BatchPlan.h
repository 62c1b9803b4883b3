#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One document of a batch, as the plan decides it before anything is converted.
struct PlannedDocument {
    QString source;  // absolute, as listed
    QString output;  // the name the tool writes to; empty when there is a problem
    // With --keep-tree, the folder below the output folder that `output` is in, as the
    // document's own folder is below its root ("2019/letters"); empty when it is the output
    // folder itself.
    QString subfolder;
    QString problem; // why it cannot be converted at all (missing, unreadable, not a document)
    QString refusal; // why it must not be: an earlier document of the list has its output name
    int family = 0;  // list index of the first document whose output names it may share
    // The list index of the same file under an earlier name (the two names lead to one
    // file through a link), or -1. Such a document is not converted again; it is named by
    // the share and job of its first name, after it.
    int sameAs = -1;
};

// The whole batch: every document of the full, sorted list, and the ones this share
// converts, as families in list order. A family holds the documents whose output names can
// meet ("a.docx" writes "a_2.gif", which is also the single page of "a_2.docx"); its members
// are converted one after another in list order by one job of one share, so the first in
// list order always decides, on every machine and whatever the number of jobs.
struct BatchPlan {
    QList<PlannedDocument> documents;
    QList<QList<int>> families; // of this share only
    qsizetype inShare = 0;      // documents of this share
};

// An entry of the list before planning: a path and, when it is not a document, why.
struct ListedPath {
    QString path;
    QString problem;
    // The folder given on the command line whose scan found the document (absolute); empty
    // for a document named itself or read from standard input.
    QString root = {};
};

// Plans `listed` (absolute paths, any order, possibly repeated): sorted, a path given twice
// kept once, the same document under another name kept as a duplicate of the first
// (`sameAs`), output names into `outFolder` (absolute; empty: beside each document), and
// the `shard`-th of `shards` shares (1-based) taken. With `keepTree`, a document found in a
// folder goes into the folder below `outFolder` that its own folder is below its root; a
// path found both ways counts as found from the outermost root, whatever the order given.
BatchPlan PlanBatch(QList<ListedPath> listed, const QString& outFolder, int shard, int shards, bool keepTree = false);


// Puts the families of `plan` in the order several jobs take them best: largest first (by
// their documents' sizes on disk, then in list order), so that a long document does not
// start last while the other jobs stand idle. Which document of a family writes a name does
// not change: a family's own order stays. `sizeOf` gives a document's size (-1 when it
// cannot be told).
void LargestFamiliesFirst(BatchPlan& plan, const std::function<qint64(const QString&)>& sizeOf);
