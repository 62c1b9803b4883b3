#pragma once

#include <QString>

// `text` with every control character written as JSON writes it: \n, \t, \r, \b, \f, and
// \u001b and so on for the others, DEL (\u007f) and the C1 controls (\u0080 to \u009f)
// included. So a name can neither break a line of the command's output nor send the
// terminal a command (move the cursor, rewrite the progress line). A byte of a name that is
// not valid UTF-8 is written as "\xE9" (shownPath). Every line the command prints, and the
// report, goes through it; everything else stays as it is. (The report holds no such byte
// any more by then: the JSON writer has written it as "\udce9", see ReportLine.)
QString EscapedText(const QString& text);
