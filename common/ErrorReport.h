#pragma once

#include "platform/StepFailure.h"

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

class Dialogs;
class QWidget;

// Location texts of the guarded procedures, as the error report names them.
namespace Location {
inline constexpr char PushButton1_Click[] = "in Vellumcast2021/08/31.Form1.PushButton1_Click ";
inline constexpr char PushButton2_Click[] = "in Vellumcast2021/08/31.Form1.PushButton2_Click ";
inline constexpr char PushButton3_Click[] = "in Vellumcast2021/08/31.Form1.PushButton3_Click ";
inline constexpr char PushButton4_Click[] = "in Vellumcast2021/08/31.Form1.PushButton4_Click ";
inline constexpr char PushButton5_Click[] = "in Vellumcast2021/08/31.Form1.PushButton5_Click ";
inline constexpr char PushButton6_Click[] = "in Vellumcast2021/08/31.Form1.PushButton6_Click ";
inline constexpr char Form_Load[] = "in Vellumcast2021/08/31.Form1.Form_Load ";
inline constexpr char GetSubDirectories2016[] = "in OrmundTitle2021/08/31.AddFolder.GetSubDirectories2016 ";
} // namespace Location

inline constexpr char ErrorReportTitle[] = "Application Error";

// The address the report asks the user to write to (a build setting).
QString supportAddress();

// The report text: description, CR LF, location, "at line ", step, CR CR, the plea for a screenshot.
QString errorReportText(const QString& description, const QString& location, int line);

// The description the report gives for a caught failure (a StepFailure's own text).
QString describeFailure(std::exception_ptr failure);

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
