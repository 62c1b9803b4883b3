/*
 * Parses the batch command line with QCommandLineParser into BatchOptions, or into the one-line
 * reason it cannot be used, and builds the --help text from the same Options set, so parsing and
 * usage name the same options. Options holds every option and addTo sets up a parser with them.
 * ParseBatchOptions then checks the values one by one in a fixed order and returns the first
 * problem it finds. DefaultJobs picks a job count from the core count and the MemAvailable figure
 * of /proc/meminfo, through JobsFor.
 */
#include "batch/BatchOptions.h"

#include <QCommandLineParser>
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
    // One to six digits, so toInt cannot overflow; "+3", "-1" and " 4" do not match. "0" matches
    // but fails the test below, after value has already been written.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(text).hasMatch())
        return false;
    value = text.toInt();
    return value > 0;
}

// "K/N" with 1 <= K <= N.
bool shardOf(const QString& text, int& shard, int& shards)
{
    // The slash must have at least one character before it: "2/8" gives shard 2 of 8, "/8" is
    // refused, "9/8" fails shard <= shards, and "2/8/1" fails because "8/1" is not digits.
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return slash > 0 && positiveNumber(text.left(slash), shard) && positiveNumber(text.mid(slash + 1), shards)
        && shard <= shards;
}

// An option's name as a command line spells it: "-j", "--jobs".
QString spelled(const QString& name)
{
    // A one-letter name takes one dash and any longer name two: "j" gives "-j", "jobs" gives
    // "--jobs".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The command line's options, in the order --help lists them.
struct Options {
    QCommandLineOption out{{QStringLiteral("o"), QStringLiteral("out")},
                           QStringLiteral("Put every document's pages into <dir> (made if missing); without it, "
                                          "the pages go beside each document."),
                           QStringLiteral("dir")};
    QCommandLineOption keepTree{QStringLiteral("keep-tree"),
                                QStringLiteral("With --out: a document found in a folder given as PATH goes into the "
                                               "same folder below <dir> as it has below the one given (made as "
                                               "needed); a document named itself, or on standard input, goes into "
                                               "<dir> itself.")};
    QCommandLineOption recursive{{QStringLiteral("r"), QStringLiteral("recursive")},
                                 QStringLiteral("Take the .docx documents of every folder below a given folder too.")};
    QCommandLineOption null{{QStringLiteral("0"), QStringLiteral("null")},
                            QStringLiteral("Paths on standard input are separated by NUL, not by lines.")};
    QCommandLineOption jobs{{QStringLiteral("j"), QStringLiteral("jobs")},
                            QStringLiteral("Convert <n> documents at once (default: one per core, as many as the "
                                           "available memory holds)."),
                            QStringLiteral("n")};
    QCommandLineOption shard{QStringLiteral("shard"),
                             QStringLiteral("Convert only the k-th of n shares of the sorted document list."),
                             QStringLiteral("k/n")};
    QCommandLineOption skipUpToDate{QStringLiteral("skip-up-to-date"),
                                    QStringLiteral("Skip documents whose pages were made from them as they are now.")};
    QCommandLineOption requireFonts{QStringLiteral("require-fonts"),
                                    QStringLiteral("Fail a document, writing no pages, when a font it asks for is "
                                                   "missing and the one printed in its place may move lines.")};
    QCommandLineOption report{QStringLiteral("report"),
                              QStringLiteral("Write one JSON line per document to <file> as it finishes, after a "
                                             "line for the run (\"-\": to standard output; what the command "
                                             "prints there then goes to standard error)."),
                              QStringLiteral("file")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("Print only the documents that were not converted.")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version.")};

    // A parser that knows them all.
    void addTo(QCommandLineParser& parser) const
    {
        // Compacted short options let "-rq" mean "-r -q" and "-j4" mean "-j 4".
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        // An option after a path is still an option, so "a.docx -q" is quiet rather than a second
        // path.
        parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
        parser.setApplicationDescription(QStringLiteral(
            "Turns Word .docx documents into GIF images, one GIF per page, without a window.\n"
            "Each PATH is a .docx document or a folder of them; \"-\" reads paths from standard input.\n"
            "\"--\" ends the options: \"vellumcast-batch -- -j.docx\" converts a document named -j.docx."));
        parser.addOptions(
            {out, keepTree, recursive, null, jobs, shard, skipUpToDate, requireFonts, report, quiet, help, version});
        parser.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("A .docx document, a folder, or \"-\"."),
                                     QStringLiteral("PATH..."));
    }
};

// How the command line spelled `option` the last time it gave it ("-j" or "--jobs").
QString spellingOf(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    // optionNames lists every name in the order given, repeats included; walking it from the end
    // finds the last spelling of this option, so "-j 2 --jobs x" is blamed on "--jobs".
    const QStringList found = parser.optionNames();
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        if (option.names().contains(*it))
            return spelled(*it);
    }
    // When no given name matches, the option's last name is used, which is the long one for
    // options that have two.
    return spelled(option.names().constLast());
}

// The parser's own reason, as one line of the command's: "missing value after '-j'".
QString parserError(const QCommandLineParser& parser)
{
    // Unknown options are gathered into one line, each spelled with its dashes, rather than
    // reported one by one.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList names;
        for (const QString& name : unknown)
            names << spelled(name);
        return (unknown.size() == 1 ? QStringLiteral("unknown option ") : QStringLiteral("unknown options "))
            + names.join(QStringLiteral(", ")) + QStringLiteral(" (try --help)");
    }
    // Otherwise the parser's own text is reshaped to the command's style: whitespace collapsed,
    // the final period dropped and the first letter lowered.
    QString text = parser.errorText().simplified();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

std::variant<BatchOptions, QString> ParseBatchOptions(const QStringList& arguments)
{
    const Options known;
    QCommandLineParser parser;
    known.addTo(parser);
    // The parser treats the first element as the program's name, so a fixed name goes in front of
    // the arguments.
    const bool parsed = parser.parse(QStringList{QStringLiteral("vellumcast-batch")} + arguments);

    BatchOptions options;
    // Help and version are looked at before the parse result, so "--help --bogus" still shows the
    // help.
    if (parser.isSet(known.help)) {
        options.action = BatchOptions::Action::Help;
        return options;
    }
    if (parser.isSet(known.version)) {
        options.action = BatchOptions::Action::Version;
        return options;
    }
    if (!parsed)
        return parserError(parser);

    options.paths = parser.positionalArguments();
    options.recursive = parser.isSet(known.recursive);
    options.nulSeparated = parser.isSet(known.null);
    options.skipUpToDate = parser.isSet(known.skipUpToDate);
    options.requireFonts = parser.isSet(known.requireFonts);
    options.quiet = parser.isSet(known.quiet);
    options.keepTree = parser.isSet(known.keepTree);
    // A value given as "--out=" arrives as an empty string and is refused here.
    if (parser.isSet(known.out)) {
        options.outFolder = parser.value(known.out);
        if (options.outFolder.isEmpty())
            return QStringLiteral("%1 needs a folder").arg(spellingOf(parser, known.out));
    }
    if (parser.isSet(known.report)) {
        const QString name = spellingOf(parser, known.report);
        options.reportFile = parser.value(known.report);
        if (options.reportFile.isEmpty())
            return QStringLiteral("%1 needs a file, or \"-\" for standard output").arg(name);
        // The check on the suffix ignores case, so "--report Draft.DOCX" is refused too.
        if (options.reportFile.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive))
            // A shell's pattern after --report would hand it the first document.
            return QStringLiteral("%1 %2 names a .docx document; the report needs a name of its own, such as report.jsonl")
                .arg(name, options.reportFile);
    }
    // positiveNumber writes straight into options.jobs, so a valid -j needs no second step.
    if (parser.isSet(known.jobs) && !positiveNumber(parser.value(known.jobs), options.jobs))
        return QStringLiteral("%1 needs a number of jobs, 1 or more").arg(spellingOf(parser, known.jobs));
    if (parser.isSet(known.shard) && !shardOf(parser.value(known.shard), options.shard, options.shards))
        return QStringLiteral("%1 needs K/N with 1 <= K <= N, as in --shard 2/8").arg(spellingOf(parser, known.shard));
    // Checks that join two options, or look at the whole list, come after each option's own value
    // has been checked.
    if (options.keepTree && options.outFolder.isEmpty())
        return QStringLiteral("--keep-tree needs --out (without it, the pages go beside each document anyway)");
    if (options.paths.isEmpty())
        return QStringLiteral("no documents or folders given (try --help)");
    // Standard input can be read only once, so a second "-" could add no paths.
    if (options.paths.count(QStringLiteral("-")) > 1)
        return QStringLiteral("\"-\" may be given only once");
    return options;
}

QString BatchUsage()
{
    const Options known;
    QCommandLineParser parser;
    known.addTo(parser);
    // The parser names the program as it was started (a full path, perhaps); the usage line
    // names the command as users type it.
    QString text = parser.helpText();
    // The program's name is replaced only when " [options]" sits on the first line: "Usage:
    // /opt/bin/vellumcast-batch [options] PATH..." becomes "Usage: vellumcast-batch [options]
    // PATH...".
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    const qsizetype options = text.indexOf(QLatin1String(" [options]"));
    if (options >= 0 && options < firstLineEnd)
        text.replace(0, options, QStringLiteral("Usage: vellumcast-batch"));
    return text
        + QStringLiteral(
            "\n"
            "Exit status: 0 every document converted or up to date (or none found), 1 some were not\n"
            "(or the report could not be written), 2 usage error, 129 stopped by SIGHUP, 130 by\n"
            "SIGINT, 143 by SIGTERM.\n");
}

int JobsFor(int cores, qint64 availableKiB)
{
    // Without a memory figure every core gets a job; otherwise, with 8 cores and 2,000,000 KiB
    // available, 2,000,000 / 460,800 gives 4 jobs. The clamp keeps at least one job, both when the
    // memory holds none and when the core count is 0.
    const qint64 fitting = availableKiB > 0 ? availableKiB / JobMemoryKiB : cores;
    return int(std::clamp<qint64>(std::min<qint64>(cores, fitting), 1, std::max(cores, 1)));
}

int DefaultJobs()
{
    qint64 availableKiB = 0;
    // When the file cannot be opened or has no MemAvailable line, availableKiB stays 0 and JobsFor
    // goes by the cores alone.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        while (!meminfo.atEnd()) {
            const QByteArray line = meminfo.readLine();
            if (line.startsWith("MemAvailable:")) {
                // The line reads as "MemAvailable:" (13 characters), spaces, the number and "kB";
                // the first word after the trimmed label is the figure in KiB.
                availableKiB = line.mid(13).trimmed().split(' ').value(0).toLongLong();
                break;
            }
        }
    }
    return JobsFor(QThread::idealThreadCount(), availableKiB);
}
