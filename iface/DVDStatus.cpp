// The optical drive's status word.
#include "iface/DVDStatus.h"

std::atomic<int32_t> DVD_status{0};
