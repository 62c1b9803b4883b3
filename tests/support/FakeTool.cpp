#include "tests/support/FakeTool.h"

#include <QFile>

namespace FakeTool {

QString path()
{
    return QStringLiteral(VELLUMCAST_FAKE_TOOL);
}

QByteArray engineBytes()
{
    return QByteArrayLiteral("fake engine library");
}

EmbeddedPayload payload()
{
    QFile tool(path());
    if (!tool.open(QIODevice::ReadOnly))
        qFatal("fake tool missing: %s", qPrintable(path()));
    return EmbeddedPayload({{EmbeddedPayload::Tool, tool.readAll()}, {EmbeddedPayload::Engine, engineBytes()}});
}

void writeDocument(const QString& path, const QStringList& directives)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(directives.join(QLatin1Char('\n')).toUtf8() + '\n');
}

QList<QStringList> starts(const QString& logPath)
{
    QFile file(logPath);
    QList<QStringList> all;
    if (!file.open(QIODevice::ReadOnly))
        return all;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            all << QString::fromUtf8(line).split(QLatin1Char('\t'));
    return all;
}

} // namespace FakeTool
