// The panel's busy blink while the controller works on something long without a dialog.
#include "control/inc/ControllerBusy.h"

namespace {

ControllerBusy silent;
ControllerBusy* installedBusy = nullptr;

}  // namespace

ControllerBusy& ControllerBusy::Get() { return installedBusy != nullptr ? *installedBusy : silent; }
void ControllerBusy::Install(ControllerBusy* busy) { installedBusy = busy; }
