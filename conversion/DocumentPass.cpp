/*
 * Carries one document through the converter tool in three calls that must come in order.
 * refusal() checks the listed documents and the run record, then digests the source and snapshots
 * what sits at the output names. outcome() compares against that snapshot to find the tool's new
 * pages. complete() removes stale pages of our own and records the new ones.
 */
#include "conversion/DocumentPass.h"

#include "conversion/ListedDocuments.h"
#include "conversion/RunRecord.h"

DocumentPass::DocumentPass(const QString& source, const QString& outputPath)
    : source_(source), outputPath_(outputPath)
{
}

QString DocumentPass::refusal(const ListedDocuments& listed, const RunRecord& record)
{
    if (const std::optional<QString> endangered = listed.replacedBy(outputPath_))
        return QStringLiteral("its output %1 would overwrite the listed document %2").arg(outputPath_, *endangered);
    if (const QString earlier = record.earlierWriterOf(outputPath_, source_); !earlier.isEmpty())
        return QStringLiteral("its pages would replace those of %1").arg(earlier);
    // Without a digest no snapshot is taken, so outcome() finds no outputs and complete() removes
    // nothing.
    digest_ = SourceDigest(source_);
    if (!digest_)
        return {}; // the tool names what is wrong with the document
    before_ = SnapshotOf(outputPath_, *digest_);
    // The tool refuses to mix pages of two documents too; here it is said before any work.
    if (!before_.foreignPage.isEmpty())
        return QStringLiteral("%1 is a page of another document").arg(before_.foreignPage);
    return {};
}

QString DocumentPass::outcome(const ToolResult& result)
{
    outputs_.clear();
    if (digest_)
        outputs_ = NewOutputs(outputPath_, before_, *digest_);
    return FailureReason(result, !outputs_.isEmpty(), source_);
}

void DocumentPass::complete(const ListedDocuments& listed, RunRecord& record)
{
    if (digest_) {
        for (const QString& stale : StaleOutputs(outputPath_, outputs_.size(), before_, *digest_)) {
            // A page this run wrote, or a listed document, is kept even when stale.
            if (!record.wrote(stale) && !listed.isListed(stale))
                RemoveOwnPage(stale, *digest_);
        }
    }
    record.add(source_, outputs_);
}
