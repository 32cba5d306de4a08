/*
 * Defines the shared transport pointer and two atomic integers, all starting at zero.
 */
#include "sony/SonyTransport.h"

SonyTransport* theSonyTransport = nullptr;
std::atomic<int32_t> SONY_CalledFromMachCtrl{0};
std::atomic<int32_t> SONY_LastState{0};
