#include "Drivers/RTXUART.h"

#include <atomic>

namespace {
// One flag for both card models' port classes.
std::atomic<bool> M_uartInitialised{false};
}  // namespace

void RTXUART_Init() { M_uartInitialised.store(true); }

void RTXUART_Quit() {}

bool RTXUART_Initialised() { return M_uartInitialised.load(); }
