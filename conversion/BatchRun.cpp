#include "conversion/BatchRun.h"

#include "common/ApplicationTitle.h"
#include "common/PathOperations.h"
#include "conversion/ListedDocuments.h"
#include "conversion/OutputChoice.h"
#include "conversion/OutputNaming.h"
#include "conversion/ProgressDisplay.h"
#include "conversion/RunWindow.h"
#include "conversion/Staging.h"
#include "platform/Dialogs.h"
#include "platform/EmbeddedPayload.h"
#include "platform/PrivateTempFolder.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QTimer>

BatchRun::BatchRun(RunWindow& window, Dialogs& dialogs, const EmbeddedPayload& payload, QObject* parent)
    : QObject(parent),
      window_(window),
      dialogs_(dialogs),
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
    // What the run computes starts afresh each time.
    queue_.clear();
    queuedTexts_.clear();
    stagingFolder_.clear();
    toolCommand_.clear();
    serviceProgram_.clear();
    Source_.clear();
    OutputPath_.clear();
    failed_.clear();
    writtenPaths_.clear();
    writtenStems_.clear();
    writtenFiles_.clear();
    QTimer::singleShot(0, this, &BatchRun::checkAndStage); // 104: back to the event loop once
}

namespace {

QString stagingFailureText(const QString& why)
{
    return QStringLiteral("The converter tool could not be put in place, so no document was converted.\n\n") + why;
}

QPair<quint64, quint64> identityOf(const FileStamp& stamp)
{
    return {stamp.device, stamp.inode};
}

// "<stem>" of "<stem>.gif", and also of "<stem>_<k>.gif" when the name has that form.
QStringList stemsOf(const QString& path)
{
    const QString stem = path.endsWith(QLatin1String(".gif")) ? path.chopped(4) : path;
    QStringList stems{stem};
    const qsizetype underscore = stem.lastIndexOf(QLatin1Char('_'));
    if (underscore > 0) {
        bool number = false;
        [[maybe_unused]] const int page = QStringView(stem).sliced(underscore + 1).toInt(&number);
        if (number)
            stems << stem.left(underscore);
    }
    return stems;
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

    // 112-118: the tool and its engine into the private folder. Without them no document
    // can be converted: the run stops here with one message that says why.
    QString why;
    try {
        stagingFolder_ = privateTempFolder();
    } catch (const StepFailure& refused) {
        why = QStringLiteral("No folder for it is private to you:\n") + QString::fromStdString(refused.what());
    }
    if (why.isEmpty()) {
        lease_ = std::make_unique<StagingLease>(stagingFolder_);
        why = stage(EmbeddedPayload::Tool, stagingFolder_ + QLatin1Char('/') + QLatin1String(StagedToolName),
                    StagedToolPermissions);
    }
    if (why.isEmpty())
        why = stage(EmbeddedPayload::Engine, stagingFolder_ + QLatin1Char('/') + QLatin1String(StagedEngineName),
                    StagedEnginePermissions);
    if (!why.isEmpty()) {
        stagingImpossible(why);
        return;
    }
    stageService();

    guard_.step(120, [&] { toolCommand_ = stagingFolder_ + QLatin1Char('/') + QLatin1String(StagedToolName); });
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

// Loads one embedded file (step 112 or 116) and makes sure the staged copy holds exactly
// its bytes (step 114 or 118): a copy that differs is replaced, never run. Returns why it
// could not be done, or nothing.
QString BatchRun::stage(int resourceId, const QString& path, QFileDevice::Permissions permissions)
{
    QByteArray bytes;
    try {
        bytes = payload_.load(resourceId);
    } catch (const std::exception& e) {
        return QStringLiteral("%1 cannot be taken from the program (%2)")
            .arg(FileNameOf(path), QString::fromUtf8(e.what()));
    }
    if (HoldsExactly(path, bytes, permissions))
        return {};
    try {
        StageFile(bytes, path, permissions);
    } catch (const StepFailure& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

void BatchRun::stagingImpossible(const QString& why)
{
    removeStagedFiles();
    guard_.step(154, [&] { window_.setBusy(false); });
    guard_.step(160, [&] { dialogs_.information(window_.dialogOwner(), ApplicationTitle(), stagingFailureText(why)); });
    end();
}

// The engine service is staged beside the tool. It only makes the tool faster: without it
// (not embedded, or not written) the tool converts on its own, so nothing is reported.
void BatchRun::stageService()
{
    try {
        const QByteArray bytes = payload_.load(EmbeddedPayload::Service);
        const QString path = stagingFolder_ + QLatin1Char('/') + QLatin1String(StagedServiceName);
        if (!HoldsExactly(path, bytes, StagedToolPermissions))
            StageFile(bytes, path, StagedToolPermissions);
        serviceProgram_ = path;
    } catch (const std::exception&) {
        serviceProgram_.clear();
    }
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

    const QPersistentModelIndex entry = queue_[pass_ - 1];
    guard_.step(124, [&] { window_.setBusy(true); });
    guard_.step(126, [&] { window_.progress().setValue(double(pass_) / window_.documents().rowCount() * 100.0); });
    guard_.step(128, [&] { Source_ = entry.data().toString(); });
    guard_.step(130, [&] { window_.progress().setText(QStringLiteral("Processing: ") + FileNameOf(Source_)); });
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
    service_.whenRunning(serviceProgram_, [this] { startTool(); });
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
    std::optional<QString> endangered;
    QString earlier;
    guard_.step(142, [&] {
        endangered = listed_->replacedBy(OutputPath_);
        if (!endangered)
            earlier = earlierWriterOf(OutputPath_);
        before_ = SnapshotOf(OutputPath_);
    });
    if (endangered) {
        notConverted(QStringLiteral("skipped, because its output %1 would overwrite the listed document %2")
                         .arg(OutputPath_, *endangered));
        return;
    }
    if (!earlier.isEmpty()) {
        notConverted(QStringLiteral("not converted: its pages would replace those of %1").arg(earlier));
        return;
    }

    // 144, 146: the tool, the document and the output as an argument vector.
    ToolRequest request;
    guard_.step(144, [&] { request.arguments = {Source_, OutputPath_}; });
    const bool started = guard_.step(146, [&] {
        request.program = toolCommand_;
        request.windowStyle = 0;
        request.bar = &window_.progress();
        request.caption = window_.progress().text();
        request.startValue = window_.progress().value();
        request.count = window_.documents().rowCount();
        request.environment = service_.toolEnvironment();
        runner_.start(request);
    });
    if (!started)
        nextPass();
}

QString BatchRun::earlierWriterOf(const QString& outputPath) const
{
    const QString output = QDir::cleanPath(outputPath);
    if (const auto it = writtenPaths_.constFind(output); it != writtenPaths_.cend())
        return *it;
    if (const auto it = writtenStems_.constFind(stemsOf(output).first()); it != writtenStems_.cend())
        return *it;
    // The same files under another spelling of the folder (a link, "..").
    for (const QString& name : {outputPath, FirstPageName(outputPath)}) {
        const FileStamp stamp = StampOf(name);
        if (const auto it = writtenFiles_.constFind(identityOf(stamp)); stamp.exists && it != writtenFiles_.cend())
            return *it;
    }
    return {};
}

void BatchRun::written(const QStringList& outputs)
{
    for (const QString& output : outputs) {
        const QString path = QDir::cleanPath(output);
        writtenPaths_.insert(path, Source_);
        for (const QString& stem : stemsOf(path))
            writtenStems_.insert(stem, Source_);
        if (const FileStamp stamp = StampOf(output); stamp.exists)
            writtenFiles_.insert(identityOf(stamp), Source_);
    }
}

// Once the new pages are in place, what an earlier conversion of the same document left
// under its other output names goes; never a listed document, nor anything this run wrote.
void BatchRun::removeStaleOutputs(const QStringList& newOutputs)
{
    for (const QString& stale : StaleOutputs(OutputPath_, newOutputs.size())) {
        const FileStamp stamp = StampOf(stale);
        if (writtenPaths_.contains(QDir::cleanPath(stale)) || writtenFiles_.contains(identityOf(stamp))
            || listed_->isListed(stale))
            continue;
        DeleteFileQuietly(stale);
    }
}

void BatchRun::converted(const ToolResult& result)
{
    if (!result.failure.isEmpty())
        guard_.report(146, result.failure);
    const QStringList outputs = NewOutputs(OutputPath_, before_);
    const QString reason = FailureReason(result, !outputs.isEmpty(), Source_);
    if (!reason.isEmpty()) {
        notConverted(reason);
        return;
    }
    // 142, after the new pages are in place.
    guard_.step(142, [&] { removeStaleOutputs(outputs); });
    written(outputs);
    nextPass();
}

void BatchRun::removeStagedFiles()
{
    // Another window's run may still be using the staged files; the last run removes them.
    if (lease_ && lease_->isLast()) {
        guard_.step(150, [&] { DeleteFileQuietly(stagingFolder_ + QLatin1Char('/') + QLatin1String(StagedToolName)); });
        guard_.step(152, [&] { DeleteFileQuietly(stagingFolder_ + QLatin1Char('/') + QLatin1String(StagedEngineName)); });
        if (!serviceProgram_.isEmpty())
            DeleteFileQuietly(serviceProgram_);
    }
    lease_.reset();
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
    guard_.step(160, [&] {
        if (failed_.isEmpty())
            dialogs_.information(window_.dialogOwner(), ApplicationTitle(), DoneMessage(failed_));
        else
            dialogs_.informationWithDetails(window_.dialogOwner(), ApplicationTitle(), DoneMessage(failed_), DoneDetails(failed_));
    });
    end();
}

void BatchRun::end()
{
    busy_ = false; // 166
    emit finished();
}
