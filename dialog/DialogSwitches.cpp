#include "dialog/DialogSwitches.h"

int32_t MORVU_playTicks = 2;
int32_t MORVU_buttonsFlag = 0;
ChannelMaskTemplate<PhysicalChannelMaskType> MORVU_playDebug;
ChannelMaskTemplate<PhysicalChannelMaskType> MORVU_recordDebug;
