/*
 * Hands out resource bytes by number, either from a table fixed at construction or otherwise from
 * the ":/CUSTOM/<id>" Qt resource.
 */
#include "platform/EmbeddedPayload.h"

#include "platform/StepFailure.h"

#include <QFile>

EmbeddedPayload::EmbeddedPayload(QHash<int, QByteArray> bytes)
    : fixed_(true), bytes_(std::move(bytes))
{
}

QByteArray EmbeddedPayload::load(int id) const
{
    // A fixed table never falls back to the Qt resources.
    if (fixed_) {
        if (!bytes_.contains(id))
            throw StepFailure("Resource with this identifier not found");
        return bytes_.value(id);
    }
    QFile resource(QStringLiteral(":/CUSTOM/%1").arg(id));
    if (!resource.open(QIODevice::ReadOnly))
        throw StepFailure("Resource with this identifier not found");
    return resource.readAll();
}
