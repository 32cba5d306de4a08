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
int32_t MORVU_checkListFlag = 1;
int32_t MORVU_mungeDebug = 0;
