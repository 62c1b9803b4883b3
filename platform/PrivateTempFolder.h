#pragma once

#include <QString>

// The temporary folder: $TEMP when it is set and names a folder this user can write to,
// otherwise the platform's temporary folder. Read afresh at every call.
QString temporaryFolder();

// This user's private folder inside the temporary folder, "vellumcast-<uid>", created
// with mode 0700 when missing. A folder of that name that is a symbolic link, is not a
// folder, belongs to another user or cannot be made private is refused: the call throws
// StepFailure with a description of the refusal. Read afresh at every call.
QString privateTempFolder();
