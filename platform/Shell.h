#pragma once

class QUrl;

// Hands a web address or a folder to the desktop, which opens it in the user's browser or
// file manager. Never waits for what it starts. Tests replace it.
class Shell {
public:
    virtual ~Shell() = default;

    // False when nothing could be started for the address.
    virtual bool open(const QUrl& address) = 0;
};

// The real desktop: QDesktopServices.
class DesktopShell final : public Shell {
public:
    bool open(const QUrl& address) override;
};
