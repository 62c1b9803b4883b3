#pragma once

#include <QString>

// The folder that holds the program's executable, in native form without a trailing
// separator (the root stays "/"). Optional files beside the program are looked up here.
QString programFolder();

// Points programFolder() somewhere else (tests); an empty text restores the real folder.
void overrideProgramFolder(const QString& folder);
