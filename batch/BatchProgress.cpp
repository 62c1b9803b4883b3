#include "batch/BatchProgress.h"

#include "conversion/RunOutcome.h"

#include "batch/EscapedText.h"

#include <QFileInfo>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr qint64 RedrawEveryMs = 100;
constexpr int BarWidth = 20;
// The columns the live line leaves free at the end of the terminal's line: two for the ^C the
// terminal echoes when Ctrl-C is pressed, one for the cursor. A line that filled them would
// wrap there, and clearing the line would then leave the first part of it behind.
constexpr int FreeColumns = 3;
constexpr char ClearLine[] = "\r\033[K";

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

QString PagesText(qsizetype pages)
{
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
}

BatchProgress::BatchProgress(std::FILE* out, std::FILE* err, bool terminal, bool quiet, qsizetype total,
                             std::function<qint64()> elapsedMs)
    : out_(streamOf(out)), err_(streamOf(err)), outTerminal_(terminal), errTerminal_(::isatty(err_.descriptor()) == 1),
      terminal_(terminal && !quiet), quiet_(quiet), total_(total), elapsedMs_(std::move(elapsedMs))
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
    const bool wasInProgress = inProgress_.removeOne(result.source);
    dirty_ = true;
    if (wasInProgress && result.seconds > 0) {
        // The estimate is made anew only when a document that took the converter's time
        // finishes; one settled at once (up to date, refused) says nothing of the others.
        ++timed_;
        timedSeconds_ += result.seconds;
    }
    if (result.status == DocumentResult::Status::Converted) {
        pages_ += result.outputs.size();
        if (ProcessContract::mayMoveLines(result.fonts))
            ++linesMayMove_;
    }
    const auto estimate = [this, wasInProgress, &result] {
        if (!wasInProgress || result.seconds <= 0 || timed_ == 0)
            return;
        const qsizetype left = std::max<qsizetype>(total_ - done(), 0);
        const qsizetype atOnce = std::clamp<qsizetype>(left, 1, jobs_);
        estimatedLeft_ = double(left) * (timedSeconds_ / timed_) / double(atOnce);
        estimatedAt_ = elapsedMs();
    };
    switch (result.status) {
    case DocumentResult::Status::Converted:
        ++converted_;
        estimate();
        break;
    case DocumentResult::Status::UpToDate:
        ++upToDate_;
        break;
    case DocumentResult::Status::Failed:
        ++failed_;
        estimate();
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
    case DocumentResult::Status::NotStarted:
        // Counted in the totals, not named one by one: after a stop they may be thousands.
        ++notStarted_;
        return;
    }
    if (quiet_ || terminal_)
        return;
    QString facts = PagesText(result.outputs.size());
    if (!result.fonts.empty())
        facts += QStringLiteral("; fonts: ") + FontsText(result.fonts);
    printLine(out_, QStringLiteral("%1: %2 (%3)").arg(StatusName(result.status), result.source, facts));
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
    out_.write(ClearLine);
    lineShown_ = false;
}

void BatchProgress::stopped()
{
    // The ^C stands after the live line, or at the start of an empty line after the last
    // line printed; either way the line holds nothing else of ours.
    if (outTerminal_)
        out_.write(ClearLine);
    else if (errTerminal_)
        err_.write(ClearLine);
    lineShown_ = false;
    dirty_ = true;
}

qint64 BatchProgress::secondsLeft(qint64 now) const
{
    if (estimatedLeft_ < 0)
        return -1;
    return qint64(std::max(estimatedLeft_ - double(now - estimatedAt_) / 1000.0, 0.0) + 0.5);
}

QString BatchProgress::liveLine() const
{
    const qint64 now = elapsedMs();
    const double seconds = now / 1000.0;
    const double share = total_ > 0 ? double(done()) / double(total_) : 1.0;
    const int filled = int(share * BarWidth);
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(BarWidth - filled, QLatin1Char('-'))
        + QStringLiteral("] %1/%2 documents, %3").arg(done()).arg(total_).arg(PagesText(pages_));
    if (done() > 0 && seconds > 0) {
        const double rate = done() / seconds;
        line += QStringLiteral(", %1 documents/s").arg(rate, 0, 'f', rate < 10 ? 1 : 0);
    }
    if (const qint64 left = secondsLeft(now); left >= 0 && done() < total_)
        line += QStringLiteral(", %1 left").arg(ClockText(left));
    if (inProgress_.size() > 1)
        line += QStringLiteral("  %1 in progress").arg(inProgress_.size());
    else if (!inProgress_.isEmpty())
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
    const int width = terminalWidth(out_) - FreeColumns;
    if (line.size() > width)
        line.truncate(std::max(width, 0));
    out_.write(ClearLine + line.toLocal8Bit());
    lineShown_ = true;
    drawnAt_ = now;
    dirty_ = false;
}

void BatchProgress::summary(const QString& nothing)
{
    clearLine();
    if (quiet_)
        return;
    if (total_ == 0) {
        printLine(out_, nothing);
        return;
    }
    const qint64 ms = elapsedMs();
    // Duplicates and documents never started are named only when there are any: the line
    // stays as it was for every other run.
    QString others;
    if (duplicates_ > 0)
        others += QStringLiteral(", %1 duplicate").arg(duplicates_);
    if (notStarted_ > 0)
        others += QStringLiteral(", %1 not started").arg(notStarted_);
    if (linesMayMove_ > 0)
        others += QStringLiteral(", %1 with fonts that may move lines").arg(linesMayMove_);
    printLine(out_, QStringLiteral("%1 converted, %2 up to date, %3 failed, %4 refused%5; %6 in %7")
                        .arg(converted_)
                        .arg(upToDate_)
                        .arg(failed_)
                        .arg(refused_)
                        .arg(others, PagesText(pages_),
                             ms < 60000 ? QStringLiteral("%1 s").arg(ms / 1000.0, 0, 'f', 1) : ClockText(qint64(ms / 1000.0 + 0.5))));
}
