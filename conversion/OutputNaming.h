#pragma once

#include <QChar>
#include <QDir>
#include <QString>
#include <QStringList>

// Where the run asks the tool to write the GIF for `source`: into `folder` ("Save results
// to this folder:"), or beside the source ("Save results in folder of original file").
// The source name loses its extension and gains ".gif"; doubled separators are collapsed.
QString OutputPathInFolder(const QString& source, const QString& folder, QChar separator = QDir::separator());
QString OutputPathBeside(const QString& source, QChar separator = QDir::separator());

// The file the tool writes for page `page` of a document of two or more pages: the output
// path without a final ".gif" (exact case), then "_<page>.gif".
QString PageName(const QString& outputPath, int page);
QString FirstPageName(const QString& outputPath);
