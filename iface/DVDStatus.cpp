#include "iface/DVDStatus.h"

int32_t DVD_status = 0;
