// The key log and the macros as the controller writes them: through the
// managers that keep them.
#include "control/inc/Controller.h"
#include "control/inc/ControllerRecorders.h"

namespace {

ControllerRecorders idle;
ControllerRecorders* installed = nullptr;

}  // namespace

ControllerRecorders& ControllerRecorders::Get() { return installed != nullptr ? *installed : idle; }
void ControllerRecorders::Install(ControllerRecorders* recorders) { installed = recorders; }

int Controller::AppendKeylog() { return ControllerRecorders::Get().AppendKeylog(); }

int Controller::SaveMacros(int text) { return ControllerRecorders::Get().SaveMacros(text); }
