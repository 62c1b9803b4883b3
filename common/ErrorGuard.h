#pragma once

#include "common/ErrorReport.h"

#include <QString>

#include <functional>

class Dialogs;
class QWidget;

// Guards the numbered steps of one procedure. A step that throws shows the error report
// naming the step, and the procedure goes on with whatever follows.
class ErrorGuard {
public:
    ErrorGuard(Dialogs& dialogs, QWidget* owner, QString location);

    // Runs the action of step `line`. False when it failed (and the report was shown).
    bool step(int line, const std::function<void()>& action);

    // Runs the test of step `line`. A test that fails counts as passed: the procedure
    // goes on with the action the test guards.
    bool test(int line, const std::function<bool()>& condition);

    // Shows the report for a failure caught by the caller.
    void report(int line, const QString& description);

    // The last step number reached (0 before the first numbered step).
    int line() const { return line_; }

private:
    Dialogs& dialogs_;
    QWidget* owner_;
    QString location_;
    int line_ = 0;
};
