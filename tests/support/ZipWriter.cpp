/*
 * Builds a zip package in memory from the entries queued by add(). finish() hands the entries to
 * libzip over a growable buffer source and reads the written bytes back. It then patches the
 * declared uncompressed sizes that declare() asked for directly into those bytes.
 */
#include "tests/support/ZipWriter.h"

#include <zip.h>

#include <cstdio>

namespace {

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    // Writes the value little-endian, the byte order of the zip fields.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Overwrites the uncompressed size of entry name in its local header and in the central
// directory.
void declareSize(QByteArray& package, const QByteArray& name, quint32 size)
{
    const QByteArray local = QByteArray("PK\x03\x04", 4);
    const QByteArray central = QByteArray("PK\x01\x02", 4);
    // Every occurrence of the name is tried. Only an occurrence preceded, at that header's fixed
    // length, by the header's signature gets the size patched in.
    for (qsizetype at = package.indexOf(name); at >= 0; at = package.indexOf(name, at + 1)) {
        if (at >= 30 && package.mid(at - 30, 4) == local)
            put32(package, at - 30 + 22, size);
        else if (at >= 46 && package.mid(at - 46, 4) == central)
            put32(package, at - 46 + 24, size);
    }
}

} // namespace

ZipWriter& ZipWriter::add(const QString& name, const QByteArray& bytes, Compression compression)
{
    entries_.append({name.toUtf8(), bytes, compression});
    return *this;
}

ZipWriter& ZipWriter::declare(const QString& name, quint32 declaredSize)
{
    // Every entry with that name takes the size. A name that was never added changes nothing.
    for (Entry& e : entries_)
        if (e.name == name.toUtf8())
            e.declaredSize = declaredSize;
    return *this;
}

QByteArray ZipWriter::finish() const
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        return {};
    // Keeps the buffer alive past zip_close(), which would otherwise free it, so the written bytes
    // can still be read.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    bool ok = archive != nullptr;
    for (const Entry& e : entries_) {
        if (!ok)
            break;
        zip_source_t* data = zip_source_buffer(archive, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const zip_int64_t index = data ? zip_file_add(archive, e.name.constData(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A source that zip_file_add() rejects is still the caller's to free. Freeing a null
            // source from zip_source_buffer is a no-op.
            zip_source_free(data);
            ok = false;
            break;
        }
        const bool stored = e.compression == Compression::Stored;
        zip_set_file_compression(archive, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
        // A zero modification time keeps the package's bytes the same from run to run.
        zip_file_set_mtime(archive, zip_uint64_t(index), 0, 0);
    }
    // zip_close() is where the archive is actually written. On any failure the archive is
    // discarded instead, and the result is empty.
    if (archive && (!ok || zip_close(archive) != 0)) {
        zip_discard(archive);
        ok = false;
    }

    QByteArray package;
    if (ok && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        package.resize(size > 0 ? size : 0);
        if (zip_source_read(buffer, package.data(), zip_uint64_t(package.size())) != size)
            package.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);

    for (const Entry& e : entries_)
        if (e.declaredSize >= 0)
            declareSize(package, e.name, quint32(e.declaredSize));
    return package;
}
