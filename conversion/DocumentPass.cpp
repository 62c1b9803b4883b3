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
    digest_ = SourceDigest(source_);
    before_ = SnapshotOf(outputPath_);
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
    for (const QString& stale : StaleOutputs(outputPath_, outputs_.size())) {
        if (!record.wrote(stale) && !listed.isListed(stale))
            RemoveOwnPage(stale, *digest_);
    }
    record.add(source_, outputs_);
}
