#pragma once

#include <QString>

// The title of every message box that names none of its own. Start-up derives it from
// the product name; until then it is the product name itself.
QString applicationTitle();
void setApplicationTitle(const QString& title);
