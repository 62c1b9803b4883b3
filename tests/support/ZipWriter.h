#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes a zip package in memory: entries stored uncompressed, each with its CRC-32, then
// the central directory. Enough for the packages tests build (.docx, .odt and damaged
// variants of them).
class ZipWriter {
public:
    ZipWriter& add(const QString& name, const QByteArray& bytes);
    QByteArray finish() const;

private:
    struct Entry {
        QByteArray name;
        QByteArray bytes;
    };
    QList<Entry> entries_;
};
