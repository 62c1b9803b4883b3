#pragma once

// The scripted pipelines that the batch benchmarks compare Vellumcast with, and the corpus
// documents they run on.

#include <QProcess>
#include <QString>
#include <QStringList>

// The first `count` short documents (1 to 3 pages by the corpus's SOURCES.tsv), by name.
QStringList shortDocuments(const QString& corpus, int count);
// Every .docx of the corpus, by name.
QStringList allDocuments(const QString& corpus);

// Runs a program to its end with its output dropped; true when it exited with 0.
bool runQuiet(const QString& program, const QStringList& arguments, int timeoutMs = 300000);

// The cold pipeline, per document: soffice --headless --convert-to pdf (on `profile`), then
// pdftoppm -r 96 -png, then ImageMagick convert of every page PNG to GIF. Seconds taken.
double coldPipeline(const QStringList& documents, const QString& work, const QString& profile);

// One LibreOffice listener (soffice --accept) on its own profile, started and warmed on
// `warmDocument` (the PDF goes into `warmFolder`); ended with the object.
class Listener {
public:
    Listener(const QString& profile, const QString& warmDocument, const QString& warmFolder);
    ~Listener();
    bool listening() const { return listening_; }

private:
    QProcess process_;
    bool listening_ = false;
};

// The resident-listener pipeline: per document unoconv to PDF through the listener, then the
// same two steps as the cold pipeline. Seconds taken.
double listenerPipeline(const QStringList& documents, const QString& work);
