/*
 * Helpers that point the tests at the built fake tool, write the documents that steer it, and read
 * back the log of its starts.
 */
#include "tests/support/FakeTool.h"

#include "platform/FileAttributes.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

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
    // By its bytes: a name that is not valid UTF-8 is a name like any other (nativePath).
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The directives always end with a line break. With no directives the document is a single
    // empty line, and the tool keeps its defaults.
    const QByteArray text = nativePath(directives.join(QLatin1Char('\n'))) + '\n';
    // A short write counts as a failure, and so does a descriptor that never opened.
    const bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        qFatal("cannot write %s", qPrintable(shownPath(path)));
}

QList<QStringList> starts(const QString& logPath)
{
    QFile file(logPath);
    QList<QStringList> all;
    // A log that does not exist yet means no starts: an empty list, not a failure.
    if (!file.open(QIODevice::ReadOnly))
        return all;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            all << pathFromNative(line).split(QLatin1Char('\t'));
    return all;
}

} // namespace FakeTool
