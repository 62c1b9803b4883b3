#pragma once

#include <QString>
#include <QStringList>

// The temporary folder: $TEMP when it is set and names a folder this user can write to,
// otherwise the platform's temporary folder. Read afresh at every call.
QString temporaryFolder();

// Why no other account can change what lies inside `folder`, or rather why it can: empty
// when the folder and every folder above it is owned by this user or root and is not
// writable by group or others unless it has the sticky bit; otherwise the folder on the
// way that fails and the cause ("/tmp/x: writable by others"). Links are resolved first;
// the folders are then opened one below the other without following links, so a folder
// swapped for a link during the check is refused, not followed.
QString untrustedBecause(const QString& folder);

// Where the private folder may go, in order of preference: the temporary folder,
// $XDG_RUNTIME_DIR, the user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
QStringList privateFolderBases();

// This user's private folder "vellumcast-<uid>" inside the first base (privateFolderBases)
// that is trusted and holds, or lets us create, such a folder: created with mode 0700 when
// missing, and refused when it is a link, not a folder or another user's. The path is
// the real one (links above it resolved). When no base serves, throws StepFailure whose
// text names every folder tried and why it was refused, one per line. Read afresh at every
// call.
QString privateTempFolder();
