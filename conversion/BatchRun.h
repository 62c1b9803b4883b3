#pragma once

#include "common/ErrorGuard.h"
#include "conversion/DocumentPass.h"
#include "conversion/EngineService.h"
#include "conversion/RunAndWait.h"
#include "conversion/RunOutcome.h"
#include "conversion/RunRecord.h"
#include "conversion/StagedTool.h"

#include <QElapsedTimer>
#include <QFileDevice>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Dialogs;
class EmbeddedPayload;
class RunWindow;
class ListedDocuments;
class Shell;

// How a run's documents went, known when the last has had its pass.
struct RunSummary {
    int converted = 0;
    int notConverted = 0;
    // The folder that received the first converted document's pictures; empty when none.
    QString resultsFolder;
    std::chrono::milliseconds duration{0}; // since the click
};

// "Start Saving As GIF": converts the listed documents one after another with the
// embedded converter tool. A state machine on the window's event loop: it returns to the
// loop before each document and while the tool runs, so the window keeps answering and
// other commands (adding entries, changing the output options) run in between. The
// steps carry the numbers the error report names.
//
// The passes follow the documents listed when the run began, wherever they move in the
// list; a document removed meanwhile is named, not converted. Each document goes through
// the tool by the rules of DocumentPass. The closing message counts the documents converted,
// their pages and the documents not converted, names every document not converted, and
// offers to open the folder with the pictures when there are any.
class BatchRun : public QObject {
    Q_OBJECT
public:
    BatchRun(RunWindow& window, Dialogs& dialogs, Shell& shell, const EmbeddedPayload& payload,
             QObject* parent = nullptr);
    ~BatchRun() override;

    // The click handler. A click during a run is ignored.
    void PushButton2_Click();

    // Set for the whole of a run.
    bool ConversionBusy() const { return busy_; }

    // The pause of one poll cycle while the tool runs (100 ms; shorter in tests).
    void setPollInterval(std::chrono::milliseconds interval) { runner_.setPollInterval(interval); }

    // The engine service the run keeps for its documents.
    const EngineService& engineService() const { return service_; }

signals:
    // A document's pass begins, `done` of the run's `total` documents behind it.
    void passStarted(int done, int total);
    // Every document has had its pass; the closing message comes next.
    void documentsDone(const RunSummary& summary);
    // The run has ended (its last step, after the closing message).
    void finished();

private:
    void checkAndStage();
    void stagingImpossible(const QString& why);
    void nextPass();
    void convert();
    void startTool();
    void converted(const ToolResult& result);
    void notConverted(const QString& reason);
    void cleanUp();
    void removeStagedFiles();
    void end();

    RunWindow& window_;
    Dialogs& dialogs_;
    Shell& shell_;
    const EmbeddedPayload& payload_;
    RunAndWait runner_;
    EngineService service_;
    ErrorGuard guard_;

    bool busy_ = false;
    // The documents listed when the passes began, as list entries that follow their rows,
    // with their texts then (to name one that has been removed).
    QList<QPersistentModelIndex> queue_;
    QStringList queuedTexts_;
    int pass_ = 0;
    StagedTool tool_;
    QString Source_;
    QString OutputPath_;
    std::optional<DocumentPass> document_; // the pass in progress
    QList<FailedDocument> failed_;
    QList<MovedLinesDocument> movedLines_; // converted, with fonts whose stand-ins may move lines
    int converted_ = 0;
    qsizetype pages_ = 0; // the pages put in place for the documents converted
    QString resultsFolder_;
    QElapsedTimer clock_;
    std::unique_ptr<ListedDocuments> listed_;
    RunRecord written_;
};
