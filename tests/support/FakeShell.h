#pragma once

#include "platform/Shell.h"

#include <QList>
#include <QUrl>

// A desktop that opens nothing: it records every address it is handed.
class FakeShell final : public Shell {
public:
    QList<QUrl> opened;
    bool succeeds = true; // what open() answers

    bool open(const QUrl& address) override
    {
        opened << address;
        return succeeds;
    }
};
