// Per-processor time, for the load meters. Kept apart from OS.h so that the
// few callers pay for it alone.
#pragma once

#include "platform/kernel/OS.h"

struct cpu_info {
  bigtime_t active_time;  // µs the processor spent not idle since boot
};

// Fills info[0 .. cpuCount-1] for the processors from firstCPU on.
// B_BAD_VALUE for a null array, no processors asked for or a range past the
// processors online.
status_t get_cpu_info(uint32 firstCPU, uint32 cpuCount, cpu_info* info);
