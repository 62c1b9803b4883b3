#pragma once

#include <QList>
#include <QString>

class Dialogs;
class QWidget;

// The numbered steps of a procedure that runs away from the window's thread. A failing step
// is recorded instead of shown, and the procedure goes on with its next step, exactly as
// under ErrorGuard; the window shows the recorded reports afterwards, in their order.
class StepLog {
public:
    struct Failure {
        int line;
        QString description;
    };

    // `location` is the error report's location text; empty for a procedure without a report.
    explicit StepLog(QString location = QString()) : location_(std::move(location)) {}

    template <class Action>
    bool step(int line, Action&& action) noexcept
    {
        try {
            action();
            return true;
        } catch (...) {
            record(line);
            return false;
        }
    }

    // A test that fails counts as passed, as under ErrorGuard.
    template <class Condition>
    bool test(int line, Condition&& condition) noexcept
    {
        try {
            return condition();
        } catch (...) {
            record(line);
            return true;
        }
    }

    const QList<Failure>& failures() const { return failures_; }

    // Shows one error report per recorded failure (nothing for a procedure without a report).
    void report(Dialogs& dialogs, QWidget* owner) const;

private:
    void record(int line) noexcept;

    QString location_;
    QList<Failure> failures_;
};
