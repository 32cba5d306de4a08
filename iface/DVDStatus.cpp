#include "iface/DVDStatus.h"

std::atomic<int32_t> DVD_status{0};
