#include "MorvuSwitches.h"

int32_t MORVU_superDebugFlag = 0;
int32_t MORVU_grafixWaveFlag = 0;
int32_t MORVU_autoRenumberLocatesFlag = 0;
int32_t MORVU_expertFlag = 0;
int32_t MORVU_syncResetFlag = 0;
