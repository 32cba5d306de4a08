// The controller's whole-disk sweeps from the panel.
#include "dialog/disk/SpaceDialogs.h"

#include <cstdio>

#include "Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "model/Project.h"
#include "model/System.h"

namespace {

// The sweep's report: a project it could not read is to be repaired first.
int AfterSweep(Dialog* dialog, int status, int project, char const* operation) {
  // RAMCheck sees the status first, and when it returns nonzero neither the project message nor
  // Complete follows. Otherwise a nonzero status with project 7 shows "ERRS IN PROJ 007", which
  // fills 16 columns exactly.
  if (dialog->RAMCheck(status, operation, 1) != 0) return 0;
  if (status != 0) {
    char line[20];
    std::snprintf(line, sizeof line, "ERRS IN %s %03d", "PROJ", project);
    return dialog->Message(line, "REPAIR & RETRY", 1);
  }
  return dialog->Complete();
}

}  // namespace

int ReclaimSpaceDialog::Accept() {
  int status = 0, project = 0;
  if (Value() == 1) {
    // The undo answer is merely noted here. NO at the next question sweeps nothing, whatever was
    // answered before, and leaves status at 0 for AfterSweep.
    int const deleteUndo = Confirm("DELETE UNDO?", 0, "NO", "YES") == 1 ? 1 : 0;
    if (Confirm("ARE YOU SURE?", 0, "NO", "YES") == 1) {
      BlinkOpBlock block(this, " RECLAIM SPACE  ");
      status = theController->ReclaimSpace(0, &project, &block, deleteUndo);
    }
  }
  return AfterSweep(this, status, project, "RECLAIM");
}

void RecoverAudioDialog::Initialize() {
  FieldDialog::Initialize();
  ::System* const system = theController != nullptr ? theController->System() : nullptr;
  if (system != nullptr && system->Projects() != nullptr &&
      system->Projects()->NextFreeProject(-1) == 0)
    Message("TOO MANY PROJS!", nullptr, 1);
}

void RecoverAudioDialog::AddFields() {
  // Column 10 lays the two digits over the xx of the line; the number starts at 2 seconds.
  AddNumber("RECOVER AUDIO", "MORE THAN xx SEC", 10, 2, 0, 99);
}

int RecoverAudioDialog::Accept() {
  // One variable serves both ways: it goes into the sweep as the seconds, and AfterSweep reads it
  // afterwards as the project number for its error message.
  int value = static_cast<int>(Number(2));
  int status = 0;
  if (Confirm("ARE YOU SURE?", 0, "NO", "YES") == 1) {
    BlinkOpBlock block(this, " RECOVER AUDIO  ");
    status = theController->ReclaimSpace(1, &value, &block, 0);
  }
  return AfterSweep(this, status, value, "RECOVER");
}
