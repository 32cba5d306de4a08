// Program-wide switches that the data model reads. Each is 0 at start; the
// run-time options toggle the first two, nothing sets the third.
#pragma once

#include <cstdint>

// Extra logging of allocations.
extern int32_t MORVU_superDebugFlag;
// New songs record waveform overviews.
extern int32_t MORVU_grafixWaveFlag;
// Adding or removing a locate point renumbers the user points.
extern int32_t MORVU_autoRenumberLocatesFlag;
// Expert mode (the "/EXPERT" run-time option).
extern int32_t MORVU_expertFlag;
// The controller's debug status also forces a sync reset.
extern int32_t MORVU_syncResetFlag;
// The stress test runs.
extern int32_t MORVU_stressFlag;
// Error statistics are shown on the LCD.
extern int32_t MORVU_errorFlag;
// The station layout (no disks of its own is normal).
extern int32_t MORVU_stationFlag;
// The KP-4 key layout.
extern int32_t MORVU_kp4ManlyFlag;
// Crash recovery copies of the audio volume are kept while rolling.
extern int32_t MORVU_useCFTFlag;
// Free memory in kilobytes below which recording does not start; 0 none.
extern int32_t MORVU_lowMemLimit;
// Set at start: the region lists' consistency checks run.
extern int32_t MORVU_checkListFlag;
// The edit trace of lists (with a list's debug flag or trace level > 1).
extern int32_t MORVU_mungeDebug;
