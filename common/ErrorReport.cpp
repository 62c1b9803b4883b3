/*
 * Builds the error box text and turns a captured exception into its description.
 */
#include "common/ErrorReport.h"

#include <exception>

QString supportAddress()
{
    return QStringLiteral(VELLUMCAST_SUPPORT_EMAIL);
}

QString errorReportText(const QString& description, const QString& location, int line)
{
    // Description, CRLF, location joined directly to "at line N", two CRs, then the request to
    // email the support address.
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") + QString::number(line)
        + QStringLiteral("\r\r") + QStringLiteral("Please email screenshot of this message to ") + supportAddress();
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
