#pragma once

class FileListView;
class QWidget;

// What the list's commands need of the window around the list: the list itself, the widget
// their dialogs and error reports belong to, and the wait pointer that marks the window busy
// (removal waits, and a scan or run shows it while it works).
class ListWindow {
public:
    virtual FileListView& list() = 0;
    virtual QWidget* dialogOwner() = 0;
    virtual bool busy() const = 0;
    // Shows the wait pointer, or the default pointer again.
    virtual void setBusy(bool busy) = 0;

protected:
    ~ListWindow() = default;
};
