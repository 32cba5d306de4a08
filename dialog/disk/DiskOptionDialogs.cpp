#include "dialog/disk/DiskOptionDialogs.h"

#include "Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"

namespace {
constexpr unsigned kDirtyPrefs = 4;
}  // namespace

int Seamless64kDialog::InitialValue() { return theController->Prefs()->Seamless64k() != 0 ? 1 : 0; }

int Seamless64kDialog::Accept() {
  Prefs* const prefs = theController->Prefs();
  if ((prefs->Seamless64k() != 0 ? 1 : 0) != Value()) {
    BlinkOpBlock block(this);
    prefs->Seamless64k(Value());
    theController->DirtyState(kDirtyPrefs);
    theController->SeamlessTracks(-1);
  }
  return Complete();
}

int SynchronousSCSIDialog::InitialValue() { return MORVU_scsiSync != 0 ? 1 : 0; }

int SynchronousSCSIDialog::Accept() {
  MORVU_scsiSync = Value();
  return Message("REMOUNT DISKS", "TO CHANGE MODE", 1);
}
