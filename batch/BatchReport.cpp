#include "batch/BatchReport.h"

#include "platform/FileAttributes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

QString StatusName(DocumentResult::Status status)
{
    switch (status) {
    case DocumentResult::Status::Converted:
        return QStringLiteral("converted");
    case DocumentResult::Status::UpToDate:
        return QStringLiteral("up-to-date");
    case DocumentResult::Status::Refused:
        return QStringLiteral("refused");
    case DocumentResult::Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QByteArray ReportLine(const DocumentResult& result)
{
    QJsonObject line;
    line.insert(QStringLiteral("source"), result.source);
    line.insert(QStringLiteral("status"), StatusName(result.status));
    line.insert(QStringLiteral("pages"), int(result.outputs.size()));
    line.insert(QStringLiteral("outputs"), QJsonArray::fromStringList(result.outputs));
    line.insert(QStringLiteral("seconds"), qRound(result.seconds * 1000) / 1000.0);
    if (!result.cause.isEmpty())
        line.insert(QStringLiteral("cause"), result.cause);
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

BatchReport::~BatchReport()
{
    if (file_)
        std::fclose(file_);
}

QString BatchReport::open(const QString& path)
{
    file_ = std::fopen(nativePath(path).constData(), "we");
    if (!file_)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

void BatchReport::write(const DocumentResult& result)
{
    if (!file_)
        return;
    const QByteArray line = ReportLine(result) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), file_);
    std::fflush(file_);
}
