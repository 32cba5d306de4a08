// CHECK DISK and REPAIR DISK: the consistency check of one audio disk.
#include "dialog/disk/CheckDiskDialogs.h"

#include <cstdio>

#include "Controller.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/audio/Fault.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/Prefs.h"

// Serves both the check and the repair: the two differ in title, verb and the repair flag, which
// is also handed to the Fault. That Fault collects the findings, belongs to this dialog until its
// destructor, and is merely lent to DiskErrorDialog.
DiagnoseDiskDialog::DiagnoseDiskDialog(char const* title, char const* verb, int repair,
                                       int popLevels)
    : DiskDialog(title, popLevels), verb(verb), repair(repair), fault(new Fault(repair)) {}

DiagnoseDiskDialog::~DiagnoseDiskDialog() { delete fault; }

int DiagnoseDiskDialog::Accept() {
  if (theController != nullptr && theController->State() != 0)
    return Message("CAN'T CHECK IN  ", "PLAY OR RECORD  ", 1);
  int const id = SelectedVolumeID();
  Prefs* const prefs = theController != nullptr ? theController->Prefs() : nullptr;
  if (prefs != nullptr && !prefs->IsDiskIDEnabled(id)) {
    char line[20];
    std::snprintf(line, sizeof line, "   DISK ID: %X", static_cast<unsigned>(id));
    return Message(line, "  IS DISABLED  ", 1);
  }
  if (theQD6 != nullptr) theQD6->ResetVolume(id);
  FileVolume* volume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
  char mark[40] = {};
  // With MORVU_useCFTFlag set, a volume that does not report itself closed stops the run here,
  // before the question and before anything is unmounted.
  if (MORVU_useCFTFlag != 0 && volume != nullptr && !volume->ClosedForCFT(mark))
    return Message("UNSAVED DATA", "CAN'T CHECK DISK", 1);
  char question[24];
  std::snprintf(question, sizeof question, "%s DISK %c?", verb, FileSystem::VolumeToLetter(id));
  if (Confirm(question, 1, "NO", "YES") != 1) return Complete();
  // Remembered so that the disks are mounted again below just when this method unmounted them; a
  // failed unmount leaves through CommonAfterUnmount before the check starts.
  int const engineMounted = theQD6 != nullptr && theQD6->MountedFlag() != 0 ? 1 : 0;
  if (engineMounted != 0) {
    int const r = CommonUnmount(0, 0, 0);
    if (r != 0) return CommonAfterUnmount(r, 0, 0);
  }
  int status = 0;
  {
    BlinkOpBlock block(this, repair != 0 ? "   REPAIRING    " : "    CHECKING    ");
    // The unmount may have made the volume object anew.
    volume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
    // A volume that cannot be found counts as status 16 and so ends in the same message as a
    // failed check.
    status = volume != nullptr ? volume->CheckIntegrity(fault) : 16;
  }
  int m = 0;
  // The mount comes before the result is shown, and its outcome waits in m for CommonAfterMount at
  // the end.
  if (engineMounted != 0) m = CommonMount(0);
  if (status != 0) {
    Printf("Can't check disk %X: %d", static_cast<unsigned>(id), status);
    Message("CAN'T CHECK DISK", nullptr, 0);
  } else {
    theDialogManager->PushDialog(new DiskErrorDialog(fault, 0));
  }
  theDialogManager->ProcessDialog();
  if (engineMounted != 0) return CommonAfterMount(m, 0, 0, 1);
  return Complete();
}

void DiskErrorDialog::AddFields() {
  // One option per count, opened by '&'. "TOTAL:", a blank and five digits make 12 characters, the
  // width of the field below; a count above 99999 would be wider.
  std::snprintf(options, sizeof options, "&TOTAL: %5d&STRAY: %5d&TRUNC: %5d&XLINK: %5d&OTHER: %5d",
                fault->TotalCount(), fault->StrayCount(), fault->TruncCount(), fault->CrossCount(),
                fault->OtherCount());
  Printf("Disk Errors: %d  (Stray: %d  Truncate: %d  CrossLink: %d  Other: %d)",
         fault->TotalCount(), fault->StrayCount(), fault->TruncCount(), fault->CrossCount(),
         fault->OtherCount());
  AddField(new StaticField(0, 0, 0, "DISK ERRORS:"));
  field = new ValueField(1, 2, 1, 12, options, 0, 1);
  AddField(field);
}
