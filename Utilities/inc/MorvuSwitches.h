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
