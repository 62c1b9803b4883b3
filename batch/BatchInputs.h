#pragma once

#include "batch/BatchPlan.h"

#include <QIODevice>
#include <QList>
#include <QStringList>

// The paths standard input names: one per line, or NUL-separated. Empty entries are
// skipped; a line's carriage return is kept (it may be part of a name), and so is every
// byte of a name (pathFromNative).
QStringList ReadPathList(QIODevice& input, bool nulSeparated);

// Every entry that `paths` make: a .docx document as it is, a folder as the .docx documents
// the folder scan finds in it (and, with `recursive`, in every folder below it; each with the
// folder as its root), anything else with the reason it is not converted. Paths come out
// absolute. A folder that gives no document without `recursive` although folders below it
// hold some is named in `notices`, with the option that takes them.
QList<ListedPath> ListedPaths(const QStringList& paths, bool recursive, QStringList* notices = nullptr);
