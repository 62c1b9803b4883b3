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

// The file the tool writes for the first page of a document of two or more pages: the
// output path without a final ".gif" (exact case), then "_1.gif".
QString FirstPageName(const QString& outputPath);

// The listed document that converting into `outputPath` could delete or overwrite, if
// any: an entry named by the output or by one of its page files ("<stem>_<k>.gif"), or
// an entry that is the very file the output names (another spelling, or a link).
std::optional<QString> ListedDocumentReplacedBy(const QString& outputPath, const QStringList& entries);
