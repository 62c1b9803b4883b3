#include "batch/BatchProgress.h"

#include "batch/EscapedText.h"

#include <QFileInfo>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr qint64 RedrawEveryMs = 100;
constexpr int BarWidth = 20;

int terminalWidth(const OutputStream& stream)
{
    struct winsize size {};
    if (::ioctl(stream.descriptor(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

OutputStream streamOf(std::FILE* stream)
{
    std::fflush(stream); // nothing of the stream's own buffer may come after what is written here
    return OutputStream(::fileno(stream));
}

} // namespace

QString ClockText(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

BatchProgress::BatchProgress(std::FILE* out, std::FILE* err, bool terminal, bool quiet, qsizetype total,
                             std::function<qint64()> elapsedMs)
    : out_(streamOf(out)), err_(streamOf(err)), terminal_(terminal && !quiet), quiet_(quiet), total_(total),
      elapsedMs_(std::move(elapsedMs))
{
    clock_.start();
}

void BatchProgress::started(const QString& source)
{
    inProgress_ << source;
    dirty_ = true;
}

void BatchProgress::finished(const DocumentResult& result)
{
    inProgress_.removeOne(result.source);
    pages_ += result.outputs.size();
    dirty_ = true;
    switch (result.status) {
    case DocumentResult::Status::Converted:
        ++converted_;
        break;
    case DocumentResult::Status::UpToDate:
        ++upToDate_;
        break;
    case DocumentResult::Status::Failed:
        ++failed_;
        warn(QStringLiteral("%1: not converted: %2").arg(result.source, result.cause));
        return;
    case DocumentResult::Status::Refused:
        ++refused_;
        warn(QStringLiteral("%1: refused: %2").arg(result.source, result.cause));
        return;
    case DocumentResult::Status::Duplicate:
        // Named on a terminal too: a document that was given is not converted on its own.
        ++duplicates_;
        if (!quiet_) {
            clearLine();
            printLine(out_, QStringLiteral("%1: %2 (%3)").arg(StatusName(result.status), result.source, result.cause));
        }
        return;
    }
    if (quiet_ || terminal_)
        return;
    const QString pages = result.outputs.size() == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(result.outputs.size());
    printLine(out_, QStringLiteral("%1: %2 (%3)").arg(StatusName(result.status), result.source, pages));
}

void BatchProgress::warn(const QString& text)
{
    clearLine();
    printLine(err_, QStringLiteral("vellumcast-batch: ") + text);
    dirty_ = true;
}

void BatchProgress::printLine(OutputStream& stream, const QString& text)
{
    stream.write((EscapedText(text) + QLatin1Char('\n')).toLocal8Bit());
}

void BatchProgress::clearLine()
{
    if (!lineShown_)
        return;
    out_.write("\r\033[K");
    lineShown_ = false;
}

QString BatchProgress::liveLine() const
{
    const double seconds = elapsedMs() / 1000.0;
    const double share = total_ > 0 ? double(done()) / double(total_) : 1.0;
    const int filled = int(share * BarWidth);
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(BarWidth - filled, QLatin1Char('-'))
        + QStringLiteral("] %1/%2 documents, %3 pages").arg(done()).arg(total_).arg(pages_);
    if (done() > 0 && seconds > 0) {
        const double rate = done() / seconds;
        line += QStringLiteral(", %1 documents/s, %2 left")
                    .arg(rate, 0, 'f', rate < 10 ? 1 : 0)
                    .arg(ClockText(qint64((total_ - done()) / rate + 0.5)));
    }
    if (!inProgress_.isEmpty())
        line += QStringLiteral("  ") + EscapedText(QFileInfo(inProgress_.constLast()).fileName());
    return line;
}

void BatchProgress::tick()
{
    if (!terminal_ || !dirty_ || out_.failed())
        return;
    const qint64 now = elapsedMs();
    if (drawnAt_ >= 0 && now - drawnAt_ < RedrawEveryMs)
        return;
    QString line = liveLine();
    const int width = terminalWidth(out_) - 1;
    if (line.size() > width)
        line.truncate(std::max(width, 0));
    out_.write((QStringLiteral("\r\033[K") + line).toLocal8Bit());
    lineShown_ = true;
    drawnAt_ = now;
    dirty_ = false;
}

void BatchProgress::summary()
{
    clearLine();
    if (quiet_)
        return;
    const qint64 ms = elapsedMs();
    // Duplicates are named only when there are any: the line stays as it was for every
    // other run.
    const QString duplicates = duplicates_ == 0 ? QString() : QStringLiteral(", %1 duplicate").arg(duplicates_);
    printLine(out_, QStringLiteral("%1 converted, %2 up to date, %3 failed, %4 refused%5; %6 pages in %7")
                        .arg(converted_)
                        .arg(upToDate_)
                        .arg(failed_)
                        .arg(refused_)
                        .arg(duplicates)
                        .arg(pages_)
                        .arg(ms < 60000 ? QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 1) : ClockText(qint64(ms / 1000.0 + 0.5))));
}
