/*
 * Writes every control character of a name the way JSON escapes it, then hands the result to
 * shownPath for its bytes that are not valid UTF-8.
 */
#include "batch/EscapedText.h"

#include "platform/FileAttributes.h"

#include <algorithm>

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

QString escapedControls(const QString& text)
{
    // Most names hold no control character: these are returned as they are, without building a new
    // string.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\b':
            escaped += QLatin1String("\\b");
            break;
        case '\f':
            escaped += QLatin1String("\\f");
            break;
        default:
            if (isControl(c.unicode()))
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

} // namespace

QString EscapedText(const QString& text)
{
    return shownPath(escapedControls(text));
}
