#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes a zip package in memory with libzip: the packages tests build (.docx, .odt,
// damaged and oversized variants of them).
class ZipWriter {
public:
    enum class Compression { Stored, Deflated };

    ZipWriter& add(const QString& name, const QByteArray& bytes, Compression compression = Compression::Stored);
    // Makes the package declare declaredSize bytes for the (deflated) entry name, whatever
    // it really inflates to: a package that lies about its sizes.
    ZipWriter& declare(const QString& name, quint32 declaredSize);
    // The package; empty when libzip could not write it.
    QByteArray finish() const;

private:
    struct Entry {
        QByteArray name;
        QByteArray bytes;
        Compression compression;
        qint64 declaredSize = -1;
    };
    QList<Entry> entries_;
};
