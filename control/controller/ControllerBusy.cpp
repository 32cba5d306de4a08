#include "control/inc/ControllerBusy.h"

namespace {

ControllerBusy silent;
ControllerBusy* installed = nullptr;

}  // namespace

ControllerBusy& ControllerBusy::Get() { return installed != nullptr ? *installed : silent; }
void ControllerBusy::Install(ControllerBusy* busy) { installed = busy; }
