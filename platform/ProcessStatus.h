#pragma once

#include <QtGlobal>

// What the system tells of a running process (its /proc/<pid>/status): the number after
// a field's name, such as "VmHWM" (the highest resident memory so far, KiB), "VmRSS" (the
// resident memory now, KiB) or "PPid" (its parent). 0 when the process or the field is gone.
qint64 ProcessStatusValue(qint64 pid, const char* field);

// The process's memory summed over all its mappings (its /proc/<pid>/smaps_rollup), in KiB:
// "Pss" (its private pages and its share of each page it shares with other processes).
// It walks every mapping: dearer than a status field. 0 when the process or field is gone.
qint64 ProcessMemoryTotal(qint64 pid, const char* field);
