#pragma once

#include <QCursor>
#include <QString>

// Loads a Windows cursor (.cur) or icon (.ico) file as a mouse pointer. A cursor keeps the
// hot spot its file names; an icon points with its centre. Throws StepFailure("Invalid
// picture") when the file is not such a picture.
QCursor LoadCursorFile(const QString& path);
