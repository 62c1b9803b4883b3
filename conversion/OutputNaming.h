#pragma once

#include <QChar>
#include <QDir>
#include <QString>
#include <QStringList>

#include <optional>

// Where the run asks the tool to write the GIF for `source`: into `folder` ("Save results
// to this folder:"), or beside the source ("Save results in folder of original file").
// The source name loses its extension and gains ".gif"; doubled separators are collapsed.
QString OutputPathInFolder(const QString& source, const QString& folder, QChar separator = QDir::separator());
QString OutputPathBeside(const QString& source, QChar separator = QDir::separator());

// Which names are a document's pages is one rule (converter_tool/pagenames/PageNames.h);
// these read it for the names of the core.

// The output path without a final ".gif" (exact case): the stem of its page files.
QString OutputStemOf(const QString& outputPath);

// The file the tool writes for page `page` of a document of two or more pages:
// "<stem>_<page>.gif".
QString PageName(const QString& outputPath, int page);
QString FirstPageName(const QString& outputPath);

// "<owner>" of a stem "<owner>_<k>" whose k is written as the tool writes page numbers (so
// that "<stem>.gif" is also page k of "<owner>"); nothing for any other stem.
std::optional<QString> PageOwnerOf(const QString& stem);

// "<stem>" of a file name (or path) "<stem>_<k>.gif" that is page k of "<stem>"; nothing
// for any other name.
std::optional<QString> PageStemOf(const QString& name);
