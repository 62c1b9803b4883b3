#pragma once

#include <QString>

class QWidget;

// Where the pictures go, as the window's "Save Option" controls hold it. Read afresh whenever
// it is needed: the user may change it while a run goes on.
class OutputChoice {
public:
    // "Save results to this folder:" is chosen.
    virtual bool intoFolder() const = 0;
    // "Save results in folder of original file" is chosen.
    virtual bool besideDocument() const = 0;
    // The folder the pictures go to when intoFolder().
    virtual QString folder() const = 0;
    virtual void setFolder(const QString& folder) = 0;
    // Lets the user edit and browse for the folder, or not.
    virtual void enableFolder(bool enabled) = 0;
    // The widget the browse dialog and error reports belong to.
    virtual QWidget* dialogOwner() = 0;

protected:
    ~OutputChoice() = default;
};
