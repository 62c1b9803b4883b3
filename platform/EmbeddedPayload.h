#pragma once

#include <QByteArray>
#include <QHash>

// The files the program carries inside itself, by resource id: the converter tool (101),
// its rendering engine library (102) and the engine service (103).
class EmbeddedPayload {
public:
    static constexpr int Tool = 101;
    static constexpr int Engine = 102;
    static constexpr int Service = 103;

    // The program's own embedded resources (":/CUSTOM/<id>").
    EmbeddedPayload() = default;
    // Fixed bytes in place of the embedded ones (tests stage a tool of their own).
    explicit EmbeddedPayload(QHash<int, QByteArray> bytes);

    // All bytes of resource `id`, exactly as built. Throws StepFailure when there is none.
    QByteArray load(int id) const;

private:
    bool fixed_ = false;
    QHash<int, QByteArray> bytes_;
};
