// The optical drive's status word, shared by the archiving and disc-burning
// code (which write it) and the device scan; greater than 0 while a disc is
// being burnt, 0 when idle.
#pragma once

#include <cstdint>

extern int32_t DVD_status;
