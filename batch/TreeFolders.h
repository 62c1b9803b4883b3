#pragma once

#include <QString>

// The folders --keep-tree makes below the output folder, by the rules for files the command
// did not write: each folder of `subfolder` ("2019/letters") is made below `outFolder` as
// needed (mode 0777 less the umask, as mkdir makes it) or taken as it is, but never through a
// symbolic link and never when it belongs to another account. Every step works on the
// folder opened by the one before, so no name can be swapped for a link in between.
// Returns why the folder cannot hold pages, or nothing when it is ready.
QString MakeTreeFolder(const QString& outFolder, const QString& subfolder);
