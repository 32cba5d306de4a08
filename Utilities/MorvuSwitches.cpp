#include "MorvuSwitches.h"

int32_t MORVU_superDebugFlag = 0;
int32_t MORVU_grafixWaveFlag = 0;
int32_t MORVU_autoRenumberLocatesFlag = 0;
int32_t MORVU_expertFlag = 0;
int32_t MORVU_syncResetFlag = 0;
int32_t MORVU_stressFlag = 0;
int32_t MORVU_errorFlag = 0;
int32_t MORVU_stationFlag = 0;
int32_t MORVU_kp4ManlyFlag = 0;
int32_t MORVU_useCFTFlag = 0;
int32_t MORVU_lowMemLimit = 0;
int32_t MORVU_jogSamplesPerTick = 80;
int32_t MORVU_jogA[4] = {250, 0, 250, 5000};
int32_t MORVU_jogB[4] = {1200, 85, 1200, 0};
int32_t MORVU_jogDeadband = 1;
int32_t MORVU_jogRangeSwitch = 1;
int32_t MORVU_jogGearTicks = 200;
int32_t MORVU_jogSlipError = 40;
int32_t MORVU_jogSlipLimit = 2;
int32_t MORVU_mvlinkJogTick = 3;
int32_t MORVU_timerFreq = 47;
int32_t MORVU_allowEditsFlag = 0;
int32_t MORVU_seemlessTracks = -1;
int32_t MORVU_debugWinOnlyFlag = 0;
int32_t SYNC_lumaDebugFlag = 0;
