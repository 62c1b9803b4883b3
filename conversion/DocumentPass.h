#pragma once

#include "conversion/RunOutcome.h"

#include <QString>
#include <QStringList>

#include <optional>

class ListedDocuments;
class RunRecord;

// One document through the converter tool, by the rules every front end shares:
// - nothing is written where it would overwrite a listed document, or replace the pages
//   another document of the same run has written, or where a page of another document (or
//   another account's) is at one of the document's output names (its single name or any of
//   its page names);
// - nothing at the document's output names is removed before its new pages are in place
//   (the tool puts them all in place at once, or none);
// - only the files the tool wrote for this document count as its pages;
// - then what an earlier conversion of the same document left under its other output
//   names goes, whatever the gaps between them, and only files of ours (marked from this
//   document, owned by this user); never a listed document, nor a page this run wrote.
class DocumentPass {
public:
    DocumentPass(const QString& source, const QString& outputPath);

    const QString& source() const { return source_; }
    const QString& outputPath() const { return outputPath_; }

    // Before the tool starts: why the document must not be converted into its output now;
    // empty when it may. Also notes what is at the output names, to tell the tool's own
    // pages afterwards.
    QString refusal(const ListedDocuments& listed, const RunRecord& record);

    // After the tool has ended: why the document was not converted; empty when it was.
    QString outcome(const ToolResult& result);

    // Once converted: the earlier conversion's stale pages go, and the record learns the
    // new pages.
    void complete(const ListedDocuments& listed, RunRecord& record);

    // The pages the tool wrote, known once outcome() has run.
    const QStringList& outputs() const { return outputs_; }

private:
    QString source_;
    QString outputPath_;
    std::optional<pagemark::Digest> digest_;
    OutputSnapshot before_;
    QStringList outputs_;
};
