#pragma once

#include "batch/BatchOptions.h"
#include "batch/BatchPlan.h"
#include "batch/BatchProgress.h"
#include "batch/BatchReport.h"
#include "conversion/RunRecord.h"
#include "conversion/StagedTool.h"

#include <QDateTime>
#include <QObject>
#include <QStringListModel>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

class EmbeddedPayload;
class ListedDocuments;

// The batch command: plans the list, stages the converter tool, and converts the share's
// documents with a number of jobs at once, each job with its own engine service. Every
// document goes through the same rules as in the window (DocumentPass); what the command
// adds is the plan (sorting, families, shares), the jobs, the report and the way it stops.
class BatchCommand : public QObject {
    Q_OBJECT
public:
    struct Streams {
        std::FILE* out = stdout;
        std::FILE* err = stderr;
        bool terminal = false; // the output stream is a terminal: one live line
    };

    BatchCommand(BatchOptions options, const EmbeddedPayload& payload, Streams streams, QObject* parent = nullptr);
    ~BatchCommand() override;

    // Starts the run from the event loop; finished() follows with the exit status.
    void start();

    // SIGINT, SIGTERM or SIGHUP: no new document starts, the running tools are asked to
    // stop, a job waiting for its service stops waiting, every service ends, and what was
    // not converted is reported. The exit status is 128 + signal.
    void stop(int signal);

    // A second stop: every tool and service is killed at once.
    void endNow();

signals:
    void finished(int exitStatus);

private:
    class Job;
    friend class Job;

    bool prepare();
    bool openReport();
    bool stageTools();
    void startJobs();
    // The next family for a job to convert, or nothing when all are handed out.
    std::optional<QList<int>> takeFamily();
    // Settles document `index` when it needs no tool (a problem, a refusal, up to date); true
    // when it did.
    bool settleWithoutTool(int index, class DocumentPass& pass);
    void report(int index, DocumentResult result);
    void reportFailed();
    void jobIdle();
    // The threads a job's document may make its pages on: the cores shared out among the jobs
    // that still have documents, so that the last documents of a run have every core.
    int pageThreads() const;
    void endJobs();
    void endServices();
    void end(int status);
    void fail(const QString& line, int status);
    // The report as the lines about it name it: its path, or "to standard output".
    QString reportName() const;

    BatchOptions options_;
    const EmbeddedPayload& payload_;
    Streams streams_;
    BatchPlan plan_;
    QDateTime startedAt_ = QDateTime::currentDateTime();
    int jobCount_ = 1;
    QString outFolder_;
    std::vector<bool> reported_;
    qsizetype nextFamily_ = 0;
    QStringListModel listedModel_;
    std::unique_ptr<ListedDocuments> listed_;
    RunRecord record_;
    BatchReport report_;
    std::optional<BatchProgress> progress_;
    QTimer ticker_;
    QTimer endWait_;
    StagedTool tool_;
    std::vector<std::unique_ptr<Job>> jobs_;
    int stopSignal_ = 0;
    bool ending_ = false;
    bool reportFailed_ = false;
};
