// Program-wide switches of the front-panel framework, set by run-time
// options and read by the dialog manager and the dialogs.
#pragma once

#include <cstdint>

#include "ChannelMask.h"
#include "MorvuSwitches.h"

// Dialog ticks a lone PLAY or REWIND waits for the second key of a chord.
extern int32_t MORVU_playTicks;
// Every press and release is logged by name.
extern int32_t MORVU_buttonsFlag;
// Menu and key switches of the main screen: I/O debugging ("/IODEBUG"),
// the games ("/GAMES"), the sync-mark trigger ("/CLAP"), SLIDE as the
// real-time slip, and the sound-master varispeed screen.
extern int32_t MORVU_ioDebugFlag;
extern int32_t MORVU_gamesFlag;
extern int32_t MORVU_clapperFlag;
extern int32_t MORVU_slipFlag;
extern int32_t MORVU_soundMasterFlag;
