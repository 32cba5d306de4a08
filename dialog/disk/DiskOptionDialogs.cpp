// Disk and recording options of one setting each: seamless punching with 64 KB clusters.
#include "dialog/disk/DiskOptionDialogs.h"

#include <cstdio>

#include "Controller.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "iface/MorvuLink.h"
#include "file/filelib/audio/RecordFileSize.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"

namespace {}  // namespace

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

int RecordFileSizeDialog::InitialValue() { return MORVU_maxFileSize != 0 ? 1 : 0; }

int RecordFileSizeDialog::Accept() {
  MORVU_maxFileSize = Value();
  return Message("REMOUNT DISKS", "TO CHANGE SIZE", 1);
}

int LiveRecord192ModeDialog::InitialValue() {
  return theController->Prefs()->LiveRecord192Mode() != 0 ? 1 : 0;
}

int LiveRecord192ModeDialog::Accept() {
  if (Value() == 1) {
    theController->LiveRecord192Mode(1);
    theController->DirtyState(kDirtyPrefs);
    return Complete();
  }
  theDialogManager->PushDialog(new LiveRecordOffTracksDialog(PopLevels() + 1));
  return Continue();
}

LiveRecordOffTracksDialog::LiveRecordOffTracksDialog(int popLevels)
    : MultiTrackSelectDialog(Mask(0xFFF, 0), Mask(0xFFF000, 0),
                             theController->Prefs()->PlaybackTracksMask(), 1,
                             theController->Prefs()->PlaybackTracksMode(), 1, 12, popLevels, 0, 0) {
}

int LiveRecordOffTracksDialog::Accept() {
  Prefs* const prefs = theController->Prefs();
  prefs->PlaybackTracksMode(Value());
  if (Value() == 2) prefs->PlaybackTracksMask(Picked());
  theController->LiveRecord192Mode(0);
  theController->DirtyState(kDirtyPrefs);
  return MultiTrackSelectDialog::Accept();
}

void LowDiskDialog::AddFields() {
  AddNumber("LOW DISK LEVEL", "WARNING: xx MIN", 9, theController->Prefs()->DiskLowMinutes(), 0,
            99);
}

int LowDiskDialog::Accept() {
  if (field == nullptr) return Complete();
  field->EndEntry();
  int const minutes = static_cast<int>(field->Value());
  theController->Prefs()->DiskLowMinutes(minutes);
  if (theMorvuLink != nullptr)
    theMorvuLink->SetParameter(0x2B, static_cast<unsigned long>(minutes), 0, nullptr);
  theController->DirtyState(kDirtyPrefs);
  return Complete();
}

ShowDiskSpaceDialog::ShowDiskSpaceDialog(int popLevels)
    : Dialog(popLevels, Buttons::MENUESC_FP, Buttons::CANCEL) {}

void ShowDiskSpaceDialog::Initialize() {
  Dialog::Initialize();
  theController->DisplayTimeRemaining(1);
  UpdateMask(127);
  CursorOff();
}

void ShowDiskSpaceDialog::Finish() {
  theController->DisplayTimeRemaining(0);
  Dialog::Finish();
}

// ---- RAID ---------------------------------------------------------------------------------

int ConfigureRaidDialog::Accept() {
  theDialogManager->PushDialog(new ConfigureRaidParamDialog(SelectedVolumeID(), PopLevels() + 1));
  return Continue();
}

void ConfigureRaidParamDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "CONFIGURE RAID:"));
  mode = new ValueField(1, 2, 1, 12, "&ALARM OFF   &READ DRIVE 0&READ DRIVE 1&ALTERNATE HD", 0, 1);
  AddField(mode);
}

int ConfigureRaidParamDialog::Accept() {
  static constexpr int kModes[] = {4, 1, 2, 0};
  int const choice = mode != nullptr ? mode->Value() : 0;
  int const code = kModes[choice >= 0 && choice < 4 ? choice : 0];
  int status = 0;
  int const result = SCSI::ConfigureRAID(static_cast<unsigned>(id), code, &status);
  Printf("ConfigureRAID: Mode %d, Status = %d%s", code, status, result != 0 ? " (err)" : "");
  return Dialog::Accept();
}
