#include "common/ErrorReport.h"

#include "platform/Dialogs.h"

#include <exception>

QString supportAddress()
{
    return QStringLiteral(VELLUMCAST_SUPPORT_EMAIL);
}

QString errorReportText(const QString& description, const QString& location, int line)
{
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line)
        + QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ") + supportAddress();
}

ErrorGuard::ErrorGuard(Dialogs& dialogs, QWidget* owner, QString location)
    : dialogs_(dialogs), owner_(owner), location_(std::move(location))
{
}

void ErrorGuard::report(int line, const QString& description)
{
    line_ = line;
    dialogs_.warning(owner_, QString::fromLatin1(ErrorReportTitle), errorReportText(description, location_, line));
}

QString describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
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
        return true;
    }
}
