#include "conversion/BatchRun.h"

#include "common/ApplicationTitle.h"
#include "common/PathOperations.h"
#include "conversion/ListedDocuments.h"
#include "conversion/OutputChoice.h"
#include "conversion/OutputNaming.h"
#include "conversion/ProgressDisplay.h"
#include "conversion/ResultsFolder.h"
#include "conversion/RunWindow.h"
#include "platform/Dialogs.h"
#include "platform/EmbeddedPayload.h"
#include "platform/FileAttributes.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

BatchRun::BatchRun(RunWindow& window, Dialogs& dialogs, Shell& shell, const EmbeddedPayload& payload,
                   QObject* parent)
    : QObject(parent),
      window_(window),
      dialogs_(dialogs),
      shell_(shell),
      payload_(payload),
      guard_(dialogs, window.dialogOwner(), QString::fromLatin1(Location::PushButton2_Click))
{
    connect(&runner_, &RunAndWait::finished, this, &BatchRun::converted);
}

BatchRun::~BatchRun() = default;

void BatchRun::PushButton2_Click()
{
    if (busy_) // 100
        return;
    busy_ = true; // 102
    clock_.start();
    // What the run computes starts afresh each time.
    queue_.clear();
    queuedTexts_.clear();
    Source_.clear();
    OutputPath_.clear();
    failed_.clear();
    movedLines_.clear();
    converted_ = 0;
    pages_ = 0;
    resultsFolder_.clear();
    document_.reset();
    written_ = RunRecord();
    QTimer::singleShot(0, this, &BatchRun::checkAndStage); // 104: back to the event loop once
}

namespace {

QString stagingFailureText(const QString& why)
{
    return QStringLiteral("The converter tool could not be put in place, so no document was converted.\n\n") + why;
}

} // namespace

void BatchRun::checkAndStage()
{
    if (guard_.test(106, [&] { return window_.documents().rowCount() < 1; })) {
        guard_.step(164, [&] { dialogs_.information(window_.dialogOwner(), ApplicationTitle(), QStringLiteral("No files added.")); });
        end();
        return;
    }
    // The folder test is made whichever option is chosen.
    if (guard_.test(108, [&] { return !IsFolder(window_.outputChoice().folder()) && !window_.outputChoice().besideDocument(); })) {
        guard_.step(162, [&] {
            dialogs_.information(window_.dialogOwner(), ApplicationTitle(),
                                 QStringLiteral("Folder does not exist. Please select another folder."));
        });
        end();
        return;
    }
    guard_.step(110, [&] { window_.setBusy(true); });

    // 112-118: the tool and its engine into the private folder (and the engine service
    // beside them). Without them no document can be converted: the run stops here with one
    // message that says why.
    if (const std::optional<StagedTool::Failure> failure = tool_.stage(payload_)) {
        stagingImpossible(failure->kind == StagedTool::Failure::Kind::NoPrivateFolder
                              ? QStringLiteral("No folder for it is private to you:\n") + failure->detail
                              : failure->detail);
        return;
    }

    guard_.step(122, [&] {
        QAbstractItemModel* model = &window_.documents();
        listed_ = std::make_unique<ListedDocuments>(*model);
        const int rows = model->rowCount();
        queue_.reserve(rows);
        queuedTexts_.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            queue_ << QPersistentModelIndex(model->index(row, 0));
            queuedTexts_ << queue_.last().data().toString();
        }
    });
    pass_ = 0;
    nextPass();
}

void BatchRun::stagingImpossible(const QString& why)
{
    removeStagedFiles();
    guard_.step(154, [&] { window_.setBusy(false); });
    guard_.step(160, [&] { dialogs_.information(window_.dialogOwner(), ApplicationTitle(), stagingFailureText(why)); });
    end();
}

void BatchRun::nextPass()
{
    // 148: the next document listed when the run began.
    for (++pass_; pass_ <= queue_.size(); ++pass_) {
        if (queue_[pass_ - 1].isValid())
            break;
        failed_.append({queuedTexts_[pass_ - 1], QStringLiteral("removed from the list during the run")});
    }
    if (pass_ > queue_.size()) {
        cleanUp();
        return;
    }

    emit passStarted(pass_ - 1, int(queue_.size()));
    const QPersistentModelIndex entry = queue_[pass_ - 1];
    guard_.step(124, [&] { window_.setBusy(true); });
    guard_.step(126, [&] { window_.progress().setValue(double(pass_) / window_.documents().rowCount() * 100.0); });
    guard_.step(128, [&] { Source_ = entry.data().toString(); });
    guard_.step(130, [&] { window_.progress().setText(QStringLiteral("Processing: ") + shownPath(FileNameOf(Source_))); });
    QTimer::singleShot(0, this, &BatchRun::convert); // 132: back to the event loop once
}

void BatchRun::notConverted(const QString& reason)
{
    failed_.append({Source_, reason});
    nextPass();
}

// A service lost with the document before is replaced before this one starts.
void BatchRun::convert()
{
    service_.whenRunning(tool_.serviceProgram(), [this] { startTool(); });
}

void BatchRun::startTool()
{
    // 134-140: the options and the folder are read afresh for every document. Without a
    // folder to write to (neither option chosen, or an empty folder box) nothing is written.
    OutputPath_.clear();
    if (guard_.test(134, [&] { return window_.outputChoice().intoFolder(); })) {
        guard_.step(136, [&] {
            if (!window_.outputChoice().folder().isEmpty())
                OutputPath_ = OutputPathInFolder(Source_, window_.outputChoice().folder());
        });
    } else if (guard_.test(138, [&] { return window_.outputChoice().besideDocument(); })) {
        guard_.step(140, [&] { OutputPath_ = OutputPathBeside(Source_); });
    }
    if (OutputPath_.isEmpty()) {
        notConverted(QStringLiteral("no output folder chosen"));
        return;
    }

    // 142: nothing is deleted now. A pass whose pages could replace a listed document, or
    // what this run has written for another document, is not converted.
    QString refusal;
    document_.emplace(Source_, OutputPath_);
    guard_.step(142, [&] { refusal = document_->refusal(*listed_, written_); });
    if (!refusal.isEmpty()) {
        notConverted(refusal);
        return;
    }

    // 144, 146: the tool, the document and the output as an argument vector.
    ToolRequest request;
    guard_.step(144, [&] { request = tool_.request(Source_, OutputPath_, service_); });
    const bool started = guard_.step(146, [&] {
        request.bar = &window_.progress();
        request.caption = window_.progress().text();
        request.startValue = window_.progress().value();
        request.count = window_.documents().rowCount();
        runner_.start(request);
    });
    if (!started)
        nextPass();
}

void BatchRun::converted(const ToolResult& result)
{
    if (!result.failure.isEmpty())
        guard_.report(146, result.failure);
    const QString reason = document_->outcome(result);
    if (!reason.isEmpty()) {
        notConverted(reason);
        return;
    }
    // 142, after the new pages are in place.
    guard_.step(142, [&] { document_->complete(*listed_, written_); });
    pages_ += document_->outputs().size();
    if (ProcessContract::mayMoveLines(result.fonts))
        movedLines_.append({Source_, result.fonts});
    if (converted_++ == 0)
        resultsFolder_ = QFileInfo(document_->outputs().value(0, OutputPath_)).absolutePath();
    nextPass();
}

void BatchRun::removeStagedFiles()
{
    // Another window's run may still be using the staged files; the last run removes them.
    tool_.release([this](StagedTool::File file, const std::function<void()>& remove) {
        if (file == StagedTool::File::Tool)
            guard_.step(150, remove);
        else if (file == StagedTool::File::Engine)
            guard_.step(152, remove);
        else
            remove();
    });
}

void BatchRun::cleanUp()
{
    service_.stop();
    queue_.clear();
    listed_.reset();
    removeStagedFiles();
    guard_.step(154, [&] { window_.setBusy(false); });
    guard_.step(156, [&] { window_.progress().setValue(0.0); });
    guard_.step(158, [&] { window_.progress().setText(QStringLiteral("Progress Bar")); });
    emit documentsDone({converted_, int(failed_.size()), resultsFolder_,
                        std::chrono::milliseconds(clock_.elapsed())});
    guard_.step(160, [&] {
        const QString message = DoneMessage(converted_, pages_, failed_);
        if (converted_ > 0) {
            if (dialogs_.informationWithAction(window_.dialogOwner(), ApplicationTitle(), message, DoneDetails(failed_, movedLines_),
                                               OpenFolderCaption()))
                OpenResultsFolder(shell_, resultsFolder_);
        } else if (failed_.isEmpty()) {
            dialogs_.information(window_.dialogOwner(), ApplicationTitle(), message);
        } else {
            dialogs_.informationWithDetails(window_.dialogOwner(), ApplicationTitle(), message, DoneDetails(failed_));
        }
    });
    end();
}

void BatchRun::end()
{
    busy_ = false; // 166
    emit finished();
}
