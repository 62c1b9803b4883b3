/*
 * Each call records its step number before running, so line() names the step reached even when it
 * throws; any exception becomes a warning box built by errorReportText.
 */
#include "common/ErrorGuard.h"

#include "platform/Dialogs.h"

ErrorGuard::ErrorGuard(Dialogs& dialogs, QWidget* owner, QString location)
    : dialogs_(dialogs), owner_(owner), location_(std::move(location))
{
}

void ErrorGuard::report(int line, const QString& description)
{
    line_ = line;
    dialogs_.warning(owner_, QString::fromLatin1(ErrorReportTitle), errorReportText(description, location_, line));
}

bool ErrorGuard::step(int line, const std::function<void()>& action)
{
    line_ = line;
    try {
        action();
        return true;
    } catch (...) {
        report(line, describeFailure(std::current_exception()));
        return false;
    }
}

bool ErrorGuard::test(int line, const std::function<bool()>& condition)
{
    line_ = line;
    try {
        return condition();
    } catch (...) {
        report(line, describeFailure(std::current_exception()));
        // A throwing test reports and returns true, letting the guarded action run.
        return true;
    }
}

