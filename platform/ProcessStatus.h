#pragma once

#include <QtGlobal>

// What the system tells of a running process (its /proc/<pid>/status): the number after
// a field's name, such as "VmHWM" (the highest resident memory so far, KiB), "VmRSS" (the
// resident memory now, KiB) or "PPid" (its parent). 0 when the process or the field is gone.
qint64 ProcessStatusValue(qint64 pid, const char* field);
