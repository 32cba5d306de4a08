/*
 * Defines the global dialog switches with their start values: MORVU_playTicks is 2 and the other
 * integers are 0.
 */
#include "dialog/DialogSwitches.h"

int32_t MORVU_playTicks = 2;
int32_t MORVU_buttonsFlag = 0;
ChannelMaskTemplate<PhysicalChannelMaskType> MORVU_playDebug;
ChannelMaskTemplate<PhysicalChannelMaskType> MORVU_recordDebug;
int32_t MORVU_gamesFlag = 0;
int32_t MORVU_clapperFlag = 0;
int32_t MORVU_slipFlag = 0;
int32_t MORVU_soundMasterFlag = 0;
