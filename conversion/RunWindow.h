#pragma once

class OutputChoice;
class ProgressDisplay;
class QAbstractItemModel;
class QWidget;

// What the batch run needs of the window, read afresh at every pass: the listed documents
// (one a row in column 0, in display order), where the pictures go, where progress shows,
// the widget its messages belong to, and the wait pointer.
class RunWindow {
public:
    virtual QAbstractItemModel& documents() = 0;
    virtual OutputChoice& outputChoice() = 0;
    virtual ProgressDisplay& progress() = 0;
    virtual QWidget* dialogOwner() = 0;
    // Shows the wait pointer, or the default pointer again.
    virtual void setBusy(bool busy) = 0;

protected:
    ~RunWindow() = default;
};
