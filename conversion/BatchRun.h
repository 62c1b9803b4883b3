#pragma once

#include "app/ErrorReport.h"
#include "conversion/EngineService.h"
#include "conversion/RunAndWait.h"
#include "conversion/RunOutcome.h"

#include <QFileDevice>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Dialogs;
class EmbeddedPayload;
class Form1;
class StagingLease;

// "Start Saving As GIF": converts the listed documents one after another with the
// embedded converter tool. A state machine on the window's event loop: it returns to the
// loop before each document and while the tool runs, so the window keeps answering and
// other commands (adding entries, changing the output options) run in between. The
// steps carry the numbers the error report names.
class BatchRun : public QObject {
    Q_OBJECT
public:
    BatchRun(Form1& form, Dialogs& dialogs, const EmbeddedPayload& payload, QObject* parent = nullptr);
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
    // The run has ended (its last step, after the closing message).
    void finished();

private:
    void checkAndStage();
    void stage(int loadStep, int resourceId, const std::function<QString()>& stagedPath,
               QFileDevice::Permissions permissions);
    void nextPass();
    void stageService();
    void convert();
    void startTool();
    void converted(const ToolResult& result);
    void cleanUp();
    void end();

    Form1& form_;
    Dialogs& dialogs_;
    const EmbeddedPayload& payload_;
    RunAndWait runner_;
    EngineService service_;
    ErrorGuard guard_;

    bool busy_ = false;
    int passes_ = 0; // entries when the passes began; wider than the count any list reaches
    int pass_ = 0;
    QString toolCommand_;
    QString serviceProgram_; // empty when the service could not be staged
    QString Source_;
    QString OutputPath_;
    FileStamp outputBefore_;
    FileStamp firstPageBefore_;
    QList<FailedDocument> failed_;
    std::unique_ptr<StagingLease> lease_;
};
