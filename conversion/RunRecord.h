#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

// What one run has written so far, and from which document, so that no document's pages
// replace those another document of the same run has written.
class RunRecord {
public:
    // The document whose pages, written earlier in this run, writing `outputPath` or a page
    // file of it would replace; empty when there is none. Converting a document again
    // replaces only its own pages: when the earlier writer is `source` itself (under any
    // spelling), that is no conflict.
    QString earlierWriterOf(const QString& outputPath, const QString& source) const;

    // `outputs` now hold pages of `source` (written by this run, or found up to date).
    void add(const QString& source, const QStringList& outputs);

    // True when the run wrote the file at `path`, by that name or the same file by another.
    bool wrote(const QString& path) const;

private:
    struct Writer {
        QString source;   // as listed
        QString resolved; // its path with every link resolved; empty when it was gone
    };
    static bool sameDocument(const Writer& writer, const QString& source);

    // By path, by stem ("<stem>" of "<stem>.gif" and of "<stem>_<k>.gif") and by file
    // identity.
    QHash<QString, Writer> paths_;
    QHash<QString, Writer> stems_;
    QHash<QPair<quint64, quint64>, Writer> files_;
};
