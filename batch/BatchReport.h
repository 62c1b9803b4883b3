#pragma once

#include "batch/DocumentResult.h"

#include <QString>

#include <cstdio>

// The --report file: JSON Lines, one object per document as it finishes, each line flushed
// to the file at once, so that a run that crashes or is killed still leaves a readable report
// of everything that had finished.
class BatchReport {
public:
    BatchReport() = default;
    ~BatchReport();
    BatchReport(const BatchReport&) = delete;
    BatchReport& operator=(const BatchReport&) = delete;

    // Creates or empties `path`; returns why it cannot be written, or nothing.
    QString open(const QString& path);

    void write(const DocumentResult& result);

private:
    std::FILE* file_ = nullptr;
};

// One line of the report, without its line break.
QByteArray ReportLine(const DocumentResult& result);
