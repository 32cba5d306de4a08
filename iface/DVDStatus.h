// The optical drive's status word, shared by the archiving and disc-burning
// code (which write it) and the device scan; greater than 0 while a disc is
// being burnt, 0 when idle. Atomic: the background task and the drive-status
// reports write it while the dialogs, the network link and the CD player
// read it.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> DVD_status;
