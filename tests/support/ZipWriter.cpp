#include "tests/support/ZipWriter.h"

#include <zlib.h>

namespace {

void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

quint32 checksum(const QByteArray& bytes)
{
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                         uInt(bytes.size())));
}

} // namespace

ZipWriter& ZipWriter::add(const QString& name, const QByteArray& bytes)
{
    entries_.append({name.toUtf8(), bytes});
    return *this;
}

QByteArray ZipWriter::finish() const
{
    QByteArray out;
    QByteArray directory;
    for (const Entry& e : entries_) {
        const quint32 offset = quint32(out.size());
        const quint32 crc = checksum(e.bytes);
        put32(out, 0x04034b50);
        put16(out, 20);  // version needed
        put16(out, 0);   // flags
        put16(out, 0);   // stored
        put32(out, 0);   // time and date
        put32(out, crc);
        put32(out, quint32(e.bytes.size()));
        put32(out, quint32(e.bytes.size()));
        put16(out, quint16(e.name.size()));
        put16(out, 0);
        out.append(e.name).append(e.bytes);

        put32(directory, 0x02014b50);
        put16(directory, 20); // version made by
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, quint32(e.bytes.size()));
        put32(directory, quint32(e.bytes.size()));
        put16(directory, quint16(e.name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory.append(e.name);
    }
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries_.size()));
    put16(out, quint16(entries_.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}
