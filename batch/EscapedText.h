#pragma once

#include <QString>

// `text` with every control character written as JSON writes it: \n, \t, \r, \b, \f, and
// \u001b and so on for the others, DEL (\u007f) and the C1 controls (\u0080 to \u009f)
// included. So a name can neither break a line of the command's output nor send the
// terminal a command (move the cursor, rewrite the progress line). Every line the command
// prints, and the report, goes through it; everything else stays as it is.
QString EscapedText(const QString& text);
