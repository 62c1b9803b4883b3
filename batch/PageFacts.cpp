/*
 * Builds one size per output, in the order of `outputs`, so `pixels` lines up with the report's
 * "outputs".
 */
#include "batch/PageFacts.h"

#include "conversion/PageMarks.h"

PageFacts ReadPageFacts(const QString& source, const QStringList& outputs)
{
    PageFacts facts;
    const std::optional<pagemark::Digest> digest = SourceDigest(source);
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const MarkedFile page = LookAtPicture(outputs[i]);
        // With no digest of the source, every page gets an invalid size and none is counted blank.
        if (!digest || !IsOwnPage(page, *digest) || !page.picture) {
            facts.pixels << QSize();
            continue;
        }
        facts.pixels << QSize(page.picture->width, page.picture->height);
        if (page.picture->oneColour)
            facts.blankPages << int(i + 1);
    }
    return facts;
}
