#pragma once

#include "batch/PageFacts.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "contract/ProcessContract.h"

// How one document of a batch ended.
struct DocumentResult {
    // NotStarted: a stop came before the run reached the document.
    enum class Status { Converted, UpToDate, Failed, Refused, Duplicate, NotStarted };

    QString source;
    Status status = Status::Failed;
    QStringList outputs; // its pages, converted now or found up to date
    double seconds = 0;
    QString cause; // why it was not converted; for a duplicate, which document it is
    QDateTime finishedAt = QDateTime::currentDateTime();
    // Of a converted or up-to-date document, when the report asks for them: what its pages
    // show.
    std::optional<PageFacts> pages = std::nullopt;
    // Of a converted document: the fonts it asks for that the system lacks, with what printed
    // them.
    std::vector<ProcessContract::FontSubstitution> fonts = {};
};

// "converted", "up-to-date", "failed", "refused", "duplicate", "not-started".
QString StatusName(DocumentResult::Status status);
