#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// What a document's pages show, for its report line.
struct PageFacts {
    QList<QSize> pixels;    // each page's size in pixels, in page order; invalid: not readable
    QList<int> blankPages;  // the numbers (1-based) of the pages that are one colour only
};

// Reads the pages `outputs` of `source` as they are now, each through one opened file that
// is never a link: a page that is not this user's page of `source` (replaced since), or that
// cannot be read, gets an invalid size and is not counted blank.
PageFacts ReadPageFacts(const QString& source, const QStringList& outputs);
