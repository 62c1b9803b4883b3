#pragma once

#include "platform/EmbeddedPayload.h"

#include <QString>
#include <QStringList>

// The fake converter tool built for the tests (tests/support/fake_tool.cpp).
namespace FakeTool {

// Where the build put it.
QString path();

// A payload whose tool is the fake tool and whose engine is a few marker bytes.
EmbeddedPayload payload();
QByteArray engineBytes();

// Writes a document for the fake tool: its lines tell the tool what to do. The name and the
// lines are written as their bytes (nativePath).
void writeDocument(const QString& path, const QStringList& directives = {});

// The starts recorded in $FAKE_TOOL_LOG: one {program, document, output} per start, read as
// the bytes they are (pathFromNative).
QList<QStringList> starts(const QString& logPath);

} // namespace FakeTool
