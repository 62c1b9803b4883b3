#include "batch/BatchOptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace {

// One engine service peaks near 400 MiB on real documents (LibreOffice with a document
// open, plus the page being rasterised); with the converter tool beside it a job needs
// about 450 MiB. More jobs than fit would make the machine swap, which costs far more than
// the cores gain.
constexpr qint64 JobMemoryKiB = 450 * 1024;

bool positiveNumber(const QString& text, int& value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(text).hasMatch())
        return false;
    value = text.toInt();
    return value > 0;
}

// "K/N" with 1 <= K <= N.
bool shardOf(const QString& text, int& shard, int& shards)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return slash > 0 && positiveNumber(text.left(slash), shard) && positiveNumber(text.mid(slash + 1), shards)
        && shard <= shards;
}

} // namespace

std::variant<BatchOptions, QString> ParseBatchOptions(const QStringList& arguments)
{
    BatchOptions options;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (optionsEnded || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            options.paths << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "--name=value" and "-xvalue" carry their value; otherwise it is the next argument.
        QString name = argument;
        QString value;
        bool valueGiven = false;
        if (argument.startsWith(QLatin1String("--"))) {
            if (const qsizetype equals = argument.indexOf(QLatin1Char('=')); equals > 0) {
                name = argument.left(equals);
                value = argument.mid(equals + 1);
                valueGiven = true;
            }
        } else if (argument.size() > 2) {
            name = argument.left(2);
            value = argument.mid(2);
            valueGiven = true;
        }
        const auto takeValue = [&]() -> std::optional<QString> {
            if (valueGiven)
                return value;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        const auto flag = [&](bool& target) -> std::optional<QString> {
            if (valueGiven)
                return QStringLiteral("%1 takes no value").arg(name);
            target = true;
            return std::nullopt;
        };
        std::optional<QString> error;
        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            options.action = BatchOptions::Action::Help;
            return options;
        } else if (name == QLatin1String("--version")) {
            options.action = BatchOptions::Action::Version;
            return options;
        } else if (name == QLatin1String("-r") || name == QLatin1String("--recursive")) {
            error = flag(options.recursive);
        } else if (name == QLatin1String("-0") || name == QLatin1String("--null")) {
            error = flag(options.nulSeparated);
        } else if (name == QLatin1String("-q") || name == QLatin1String("--quiet")) {
            error = flag(options.quiet);
        } else if (name == QLatin1String("--skip-up-to-date")) {
            error = flag(options.skipUpToDate);
        } else if (name == QLatin1String("-o") || name == QLatin1String("--out")) {
            const std::optional<QString> folder = takeValue();
            if (!folder || folder->isEmpty())
                error = QStringLiteral("%1 needs a folder").arg(name);
            else
                options.outFolder = *folder;
        } else if (name == QLatin1String("--report")) {
            const std::optional<QString> file = takeValue();
            if (!file || file->isEmpty())
                error = QStringLiteral("%1 needs a file").arg(name);
            else if (file->endsWith(QLatin1String(".docx"), Qt::CaseInsensitive))
                // A shell's pattern after --report would hand it the first document.
                error = QStringLiteral("%1 %2 names a .docx document; the report needs a name of its own, such as report.jsonl")
                            .arg(name, *file);
            else
                options.reportFile = *file;
        } else if (name == QLatin1String("-j") || name == QLatin1String("--jobs")) {
            const std::optional<QString> jobs = takeValue();
            if (!jobs || !positiveNumber(*jobs, options.jobs))
                error = QStringLiteral("%1 needs a number of jobs, 1 or more").arg(name);
        } else if (name == QLatin1String("--shard")) {
            const std::optional<QString> shard = takeValue();
            if (!shard || !shardOf(*shard, options.shard, options.shards))
                error = QStringLiteral("%1 needs K/N with 1 <= K <= N, as in --shard 2/8").arg(name);
        } else {
            error = QStringLiteral("unknown option %1").arg(argument);
        }
        if (error)
            return *error;
    }
    if (options.paths.isEmpty())
        return QStringLiteral("no documents or folders given (try --help)");
    if (options.paths.count(QStringLiteral("-")) > 1)
        return QStringLiteral("\"-\" may be given only once");
    return options;
}

QString BatchUsage()
{
    return QStringLiteral(
        "Usage: vellumcast-batch [options] PATH...\n"
        "Turns Word .docx documents into GIF images, one GIF per page, without a window.\n"
        "Each PATH is a .docx document or a folder of them; \"-\" reads paths from standard input.\n"
        "\n"
        "  -o, --out DIR        put every document's pages into DIR (made if missing);\n"
        "                       without it, the pages go beside each document\n"
        "  -r, --recursive      take the .docx documents of every folder below a given folder too\n"
        "  -0, --null           paths on standard input are separated by NUL, not by lines\n"
        "  -j, --jobs N         convert N documents at once (default: one per core, as many as\n"
        "                       the available memory holds)\n"
        "      --shard K/N      convert only the K-th of N shares of the sorted document list\n"
        "      --skip-up-to-date  skip documents whose pages were made from them as they are now\n"
        "      --report FILE    write one JSON line per document to FILE as it finishes\n"
        "  -q, --quiet          print only the documents that were not converted\n"
        "  -h, --help           show this text\n"
        "      --version        show the version\n"
        "\n"
        "Exit status: 0 every document converted or up to date, 1 some were not (or the\n"
        "report could not be written), 2 usage error, 129 stopped by SIGHUP, 130 by SIGINT,\n"
        "143 by SIGTERM.\n");
}

int JobsFor(int cores, qint64 availableKiB)
{
    const qint64 fitting = availableKiB > 0 ? availableKiB / JobMemoryKiB : cores;
    return int(std::clamp<qint64>(std::min<qint64>(cores, fitting), 1, std::max(cores, 1)));
}

int DefaultJobs()
{
    qint64 availableKiB = 0;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        while (!meminfo.atEnd()) {
            const QByteArray line = meminfo.readLine();
            if (line.startsWith("MemAvailable:")) {
                availableKiB = line.mid(13).trimmed().split(' ').value(0).toLongLong();
                break;
            }
        }
    }
    return JobsFor(QThread::idealThreadCount(), availableKiB);
}
