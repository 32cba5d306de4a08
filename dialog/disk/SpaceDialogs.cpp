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
  AddField(new StaticField(0, 0, 0, "RECOVER AUDIO"));
  AddField(new StaticField(1, 0, 1, "MORE THAN xx SEC"));
  seconds = new NumericField(2, 10, 1, 2, 2, 0, 99, 2, 0);
  AddField(seconds);
}

int RecoverAudioDialog::Accept() {
  int value = seconds != nullptr ? static_cast<int>(seconds->Value()) : 2;
  int status = 0;
  if (Confirm("ARE YOU SURE?", 0, "NO", "YES") == 1) {
    BlinkOpBlock block(this, " RECOVER AUDIO  ");
    status = theController->ReclaimSpace(1, &value, &block, 0);
  }
  return AfterSweep(this, status, value, "RECOVER");
}

char* RecoverAudioDialog::Selection() {
  std::snprintf(text, sizeof text, "%02ld", seconds != nullptr ? seconds->Value() : 0L);
  return text;
}
