#pragma once

#include "filelist/FileListView.h"
#include "filelist/ListWindow.h"

// The list's commands without the main window: a bare list and a busy flag.
struct FakeListWindow final : ListWindow {
    FileListView entries;
    bool waiting = false;

    FileListView& list() override { return entries; }
    QWidget* dialogOwner() override { return nullptr; }
    bool busy() const override { return waiting; }
    void setBusy(bool busy) override { waiting = busy; }
};
