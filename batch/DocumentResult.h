#pragma once

#include <QString>
#include <QStringList>

// How one document of a batch ended.
struct DocumentResult {
    enum class Status { Converted, UpToDate, Failed, Refused, Duplicate };

    QString source;
    Status status = Status::Failed;
    QStringList outputs; // its pages, converted now or found up to date
    double seconds = 0;
    QString cause; // why it was not converted; for a duplicate, which document it is
};

// "converted", "up-to-date", "failed", "refused", "duplicate".
QString StatusName(DocumentResult::Status status);
