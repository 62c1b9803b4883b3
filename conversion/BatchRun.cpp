#include "conversion/BatchRun.h"

#include "app/ApplicationTitle.h"
#include "app/Form1.h"
#include "app/TextProgressBar.h"
#include "conversion/OutputNaming.h"
#include "conversion/PathOperations.h"
#include "conversion/Staging.h"
#include "filelist/FileListView.h"
#include "platform/Dialogs.h"
#include "platform/EmbeddedPayload.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

BatchRun::BatchRun(Form1& form, Dialogs& dialogs, const EmbeddedPayload& payload, QObject* parent)
    : QObject(parent),
      form_(form),
      dialogs_(dialogs),
      payload_(payload),
      guard_(dialogs, &form, QString::fromLatin1(Location::PushButton2_Click))
{
    connect(&runner_, &RunAndWait::finished, this, &BatchRun::converted);
}

BatchRun::~BatchRun() = default;

void BatchRun::PushButton2_Click()
{
    if (busy_) // 100
        return;
    busy_ = true; // 102
    // What the run computes starts afresh each time.
    passes_ = 0;
    toolCommand_.clear();
    serviceProgram_.clear();
    Source_.clear();
    OutputPath_.clear();
    failed_.clear();
    QTimer::singleShot(0, this, &BatchRun::checkAndStage); // 104: back to the event loop once
}

void BatchRun::checkAndStage()
{
    if (guard_.test(106, [&] { return form_.ListView1->count() < 1; })) {
        guard_.step(164, [&] { dialogs_.information(&form_, ApplicationTitle(), QStringLiteral("No files added.")); });
        end();
        return;
    }
    // The folder test is made whichever option is chosen.
    if (guard_.test(108, [&] { return !IsFolder(form_.Text1->text()) && !form_.Option2->isChecked(); })) {
        guard_.step(162, [&] {
            dialogs_.information(&form_, ApplicationTitle(),
                                 QStringLiteral("Folder does not exist. Please select another folder."));
        });
        end();
        return;
    }
    guard_.step(110, [&] { form_.setMousePointer(Form1::Wait); });
    lease_ = std::make_unique<StagingLease>();
    stage(112, EmbeddedPayload::Tool, StagedToolPath, StagedToolPermissions);
    stage(116, EmbeddedPayload::Engine, StagedEnginePath, StagedEnginePermissions);
    stageService();
    guard_.step(120, [&] { toolCommand_ = StagedToolPath(); });
    guard_.step(122, [&] { passes_ = form_.ListView1->count(); });
    pass_ = 0;
    nextPass();
}

// Loads one embedded file (step `loadStep`) and makes sure the staged copy holds exactly
// its bytes (the next step): a copy that differs is replaced, never run.
void BatchRun::stage(int loadStep, int resourceId, const std::function<QString()>& stagedPath,
                     QFileDevice::Permissions permissions)
{
    QByteArray bytes;
    guard_.step(loadStep, [&] { bytes = payload_.load(resourceId); });
    if (guard_.test(loadStep + 2, [&] { return !HoldsExactly(stagedPath(), bytes, permissions); }))
        guard_.step(loadStep + 2, [&] { StageFile(bytes, stagedPath(), permissions); });
}

// The engine service is staged beside the tool. It only makes the tool faster: without it
// (not embedded, or not written) the tool converts on its own, so nothing is reported.
void BatchRun::stageService()
{
    try {
        const QByteArray bytes = payload_.load(EmbeddedPayload::Service);
        const QString path = StagedServicePath();
        if (!HoldsExactly(path, bytes, StagedToolPermissions))
            StageFile(bytes, path, StagedToolPermissions);
        serviceProgram_ = path;
    } catch (const std::exception&) {
        serviceProgram_.clear();
    }
}

void BatchRun::nextPass()
{
    // 148: next entry. A pass whose entry has been removed meanwhile is skipped.
    do {
        if (++pass_ > passes_) {
            cleanUp();
            return;
        }
    } while (pass_ > form_.ListView1->count());

    guard_.step(124, [&] { form_.setMousePointer(Form1::Wait); });
    guard_.step(126, [&] { form_.ProgressBar1->setValue(double(pass_) / form_.ListView1->count() * 100.0); });
    guard_.step(128, [&] { Source_ = form_.ListView1->text(pass_); });
    guard_.step(130, [&] { form_.ProgressBar1->setText(QStringLiteral("Processing: ") + FileNameOf(Source_)); });
    QTimer::singleShot(0, this, &BatchRun::convert); // 132: back to the event loop once
}

// A service lost with the document before is replaced before this one starts.
void BatchRun::convert()
{
    service_.whenRunning(serviceProgram_, [this] { startTool(); });
}

void BatchRun::startTool()
{
    // 134-140: the options and the folder are read afresh for every document.
    // With neither option chosen, OutputPath keeps the value of the pass before.
    if (guard_.test(134, [&] { return form_.Option1->isChecked(); }))
        guard_.step(136, [&] { OutputPath_ = OutputPathInFolder(Source_, form_.Text1->text()); });
    else if (guard_.test(138, [&] { return form_.Option2->isChecked(); }))
        guard_.step(140, [&] { OutputPath_ = OutputPathBeside(Source_); });

    // 142: an old output of exactly this name goes, but never a listed document.
    std::optional<QString> endangered;
    guard_.step(142, [&] {
        endangered = ListedDocumentReplacedBy(OutputPath_, form_.ListView1->entries());
        if (!endangered)
            DeleteFileQuietly(OutputPath_);
    });
    if (endangered) {
        failed_.append({Source_, QStringLiteral("skipped, because its output %1 would overwrite the listed document %2")
                                     .arg(OutputPath_, *endangered)});
        nextPass();
        return;
    }
    outputBefore_ = StampOf(OutputPath_);
    firstPageBefore_ = StampOf(FirstPageName(OutputPath_));

    // 144, 146: the tool, the document and the output as an argument vector.
    ToolRequest request;
    guard_.step(144, [&] { request.arguments = {Source_, OutputPath_}; });
    const bool started = guard_.step(146, [&] {
        request.program = toolCommand_;
        request.windowStyle = 0;
        request.bar = form_.ProgressBar1;
        request.caption = form_.ProgressBar1->text();
        request.startValue = form_.ProgressBar1->value();
        request.count = form_.ListView1->count();
        request.environment = service_.toolEnvironment();
        runner_.start(request);
    });
    if (!started)
        nextPass();
}

void BatchRun::converted(const ToolResult& result)
{
    if (!result.failure.isEmpty())
        guard_.report(146, result.failure);
    const bool appeared = Appeared(outputBefore_, StampOf(OutputPath_))
        || Appeared(firstPageBefore_, StampOf(FirstPageName(OutputPath_)));
    const QString reason = FailureReason(result, appeared);
    if (!reason.isEmpty())
        failed_.append({Source_, reason});
    nextPass();
}

void BatchRun::cleanUp()
{
    service_.stop();
    // Another window's run may still be using the staged files; the last run removes them.
    if (lease_->isLast()) {
        guard_.step(150, [&] { DeleteFileQuietly(StagedToolPath()); });
        guard_.step(152, [&] { DeleteFileQuietly(StagedEnginePath()); });
        if (!serviceProgram_.isEmpty())
            DeleteFileQuietly(serviceProgram_);
    }
    lease_.reset();
    guard_.step(154, [&] { form_.setMousePointer(Form1::Default); });
    guard_.step(156, [&] { form_.ProgressBar1->setValue(0.0); });
    guard_.step(158, [&] { form_.ProgressBar1->setText(QStringLiteral("Progress Bar")); });
    guard_.step(160, [&] { dialogs_.information(&form_, ApplicationTitle(), DoneMessage(failed_)); });
    end();
}

void BatchRun::end()
{
    busy_ = false; // 166
    emit finished();
}
