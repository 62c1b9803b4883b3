#pragma once

#include <QString>
#include <QStringList>

#include <variant>

// What `vellumcast-batch` was asked to do, as its command line says.
struct BatchOptions {
    enum class Action { Convert, Help, Version };
    Action action = Action::Convert;

    QStringList paths;         // documents and folders as given; "-" reads more from standard input
    bool recursive = false;    // -r: folders with everything below them
    bool nulSeparated = false; // -0: standard input holds NUL-separated paths
    QString outFolder;         // -o: every document's pages go here; empty: beside each document
    bool keepTree = false;     // --keep-tree: below outFolder, in each document's folder under the one given
    int jobs = 0;              // -j: documents converted at once; 0: DefaultJobs()
    int shard = 1;             // --shard K/N: only the K-th of N shares (1-based)
    int shards = 1;
    bool skipUpToDate = false;
    bool requireFonts = false; // --require-fonts: a missing font whose stand-in may move lines fails the document
    bool quiet = false;        // -q: failures only
    QString reportFile;        // --report: JSON Lines, one object per document; "-": standard output
};

// The options of `arguments` (without the program's name), or the one-line reason they are
// not usable. Short options may be bundled (-rq) and take their value attached (-j4), long
// ones after "=" (--jobs=4); "--" ends the options. Help and version win over the rest.
std::variant<BatchOptions, QString> ParseBatchOptions(const QStringList& arguments);

// The text of --help.
QString BatchUsage();

// How many documents to convert at once when -j is not given: one per core, but no more
// engine services than the memory that is available now can hold.
int DefaultJobs();

// The same decision on given figures: `cores` processors and `availableKiB` of memory.
int JobsFor(int cores, qint64 availableKiB);
