#pragma once

#include "conversion/PageMarks.h"
#include "conversion/RunAndWait.h"

#include <QList>
#include <QString>
#include <QStringList>

// The stamp of a plain file at `path`; a missing path or anything but a plain file gives
// a stamp that does not exist.
FileStamp StampOf(const QString& path);

// True when a plain file is at the stamp's path now and it is not the one stamped before.
bool Appeared(const FileStamp& before, const FileStamp& now);

// What is at one document's output names before the tool runs: the single GIF, and the page
// files "<stem>_1.gif", "<stem>_2.gif", ... as far as names follow one another, and further,
// whatever the gaps, up to the largest page count that a page of this document there states.
struct OutputSnapshot {
    FileStamp single;
    QList<FileStamp> pages;  // page k at k - 1; a gap is a stamp that does not exist
    quint32 statedPages = 0; // the largest page count stated by a page of the document there
    QString foreignPage;     // the first of those names holding a page of another document
};
OutputSnapshot SnapshotOf(const QString& outputPath, const pagemark::Digest& source);

// What the tool has put in place since `before` for the document named by `source`: the
// single GIF, or its page files from the first on. Only files that have appeared since and
// carry the tool's mark for this document as page k of the count that the first page
// states; a file that was there before, or that another document or program made, is
// never counted. Empty when nothing appeared.
QStringList NewOutputs(const QString& outputPath, const OutputSnapshot& before, const pagemark::Digest& source);

// The pages at a document's output names when all of them were made by this user's
// converter from the document at `source` exactly as it is now (same path, size and
// modification time) and are whole (each GIF ends properly; the mark near its start says
// nothing of its end): the single GIF, or every page file of the count the pages state.
// Empty when any page is missing, another's, cut short, or made from an older state of the
// document.
QStringList UpToDateOutputs(const QString& outputPath, const QString& source);

// The names at which an earlier conversion of the document named by `source` may have left
// pages that no longer belong to it now that it has `pages` pages: the single GIF when it
// now has several, and the page names beyond the last page (all of them when it now has
// one), up to the largest page count stated by a page of the document there now or before
// (`before`), and on while names follow, whatever the gaps. Only candidates: what is there
// goes only when it is one of ours (RemoveOwnPage).
QStringList StaleOutputs(const QString& outputPath, qsizetype pages, const OutputSnapshot& before,
                         const pagemark::Digest& source);

// Why one document was not converted, from the tool's result and whether an output file
// appeared; empty when it was converted. The tool's diagnostic names the document itself
// ("Vellumcast.exe: <source>: <cause>"); the reason keeps only the cause, since the
// run's message names the document already.
QString FailureReason(const ToolResult& result, bool outputAppeared, const QString& source);

struct FailedDocument {
    QString source;
    QString reason;
};

// The fonts a document was printed with in place of missing ones, as a person reads them:
// "Segoe UI -> DejaVu Sans, Calibri -> Carlito (same widths)"; a stand-in that cannot be told
// is "another font".
QString FontsText(const std::vector<ProcessContract::FontSubstitution>& fonts);

// A converted document printed with a stand-in that may move lines, and its fonts.
struct MovedLinesDocument {
    QString source;
    std::vector<ProcessContract::FontSubstitution> fonts;
};

// The counts of a run, the second line of its closing message: "39 converted (248 pages),
// 1 not converted", "1 converted (1 page)"; a run that converted nothing says "None
// converted", with the documents not converted when there are any.
QString DoneCounts(int converted, qsizetype pages, qsizetype notConverted);

// The run's closing message: "Done.", its counts below (DoneCounts), and when some documents
// were not converted, the first of them, each with its reason, as many as a screen holds.
// A byte of a name that is not valid UTF-8 shows as "\xE9" (shownPath).
// `pages` are those the run put in place for its `converted` documents.
QString DoneMessage(int converted, qsizetype pages, const QList<FailedDocument>& failed);

// Every document that was not converted, one line each with its reason, for the message's
// details, then the converted documents printed with fonts whose stand-ins may move lines,
// one line each with those fonts; empty when there is neither.
QString DoneDetails(const QList<FailedDocument>& failed, const QList<MovedLinesDocument>& movedLines = {});
