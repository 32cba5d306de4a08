// ENABLE DISK ID: which SCSI ids 0 to 6 the recorder scans and uses; MAKE PORTABLE.
#include "dialog/disk/DiskIdDialogs.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "Controller.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "dialog/frame/Shorthands.h"

namespace {

int LastDefinedProject() {
  ::System* const system = theController != nullptr ? theController->System() : nullptr;
  if (system == nullptr || system->Projects() == nullptr) return 0;
  return system->Projects()->LastDefinedProject();
}

}  // namespace

// ---- ENABLE DISK ID -----------------------------------------------------------------------

void EnableDiskIDDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "DISK ID: 0123456"));
  AddField(new StaticField(0, 0, 1, "ENABLE:  xxxxxxx"));
  Prefs* const prefs = theController->Prefs();
  for (int n = 0; n < 7; n++) {
    ids[n] = new ValueField(n + 1, 9 + n, 1, 1, "&n&Y", prefs->IsDiskIDEnabled(n) ? 1 : 0, 1);
    AddField(ids[n]);
  }
}

int EnableDiskIDDialog::Accept() {
  Prefs* const prefs = theController->Prefs();
  for (int n = 0; n < 7; n++)
    if (prefs->IsDiskIDEnabled(n) && ids[n]->Value() == 0 && theQD6 != nullptr &&
        theQD6->IsMountedAudioVolume(n) != 0) {
      Printf("Can't disable mounted audio volume %X", static_cast<unsigned>(n));
      return Message(" CAN'T DISABLE ", "  DISK MOUNTED  ", 1);
    }
  for (int n = 0; n < 7; n++) {
    int const value = ids[n]->Value();
    bool const was = prefs->IsDiskIDEnabled(n);
    if (!was && value != 0) Printf("Enable Disk ID=%d on Scan", n);
    if (was && value == 0) Printf("Ignore Disk ID=%d on Scan", n);
    prefs->EnableDiskID(n, value);
    FileSystem::EnableDiskID(n, value);
  }
  {
    BlinkOpBlock block(this, "    SCANNING    ");
    SCSI::Scan();
  }
  theController->DirtyState(kDirtyPrefs);
  return Complete();
}

char* EnableDiskIDDialog::Selection() {
  auto* field = dynamic_cast<ValueField*>(CurField());
  std::snprintf(text, sizeof text, "%s", field != nullptr && field->Value() != 0 ? "Y" : "n");
  return text;
}

// ---- MAKE PORTABLE ------------------------------------------------------------------------

void MakeDiskPortableDialog::Initialize() {
  FieldDialog::Initialize();
  if (theQD6 == nullptr || theQD6->MountedFlag() == 0)
    Message("CAN'T CONVERT", "NO DISKS MOUNTED", 1);
}

void MakeDiskPortableDialog::AddFields() { answer = AddNoYesQuestion("MAKE PORTABLE", "DISK?"); }

int MakeDiskPortableDialog::Accept() {
  if (answer == nullptr || answer->Value() == 0) return Complete();
  CursorOff();
  if (LastDefinedProject() > 99) {
    int ok = 0;
    theDialogManager->PushDialog(new WarningDialog("PROJ>99:USE ONLY", "IN 3.30 OR ABOVE", &ok, 0));
    theDialogManager->ProcessDialog();
    if (ok < 0) return Complete();
    theDialogManager->PushDialog(new WarningDialog(" MAY LOSE AUDIO ", "IN 3.26 OR BELOW", &ok, 0));
    theDialogManager->ProcessDialog();
    if (ok < 0) return Complete();
  }
  {
    BlinkOpBlock block(this, "  SAVING STATE  ");
    theController->Shutdown(&block, 1, 0, 1);
  }
  if (LastDefinedProject() < 100) return Message("  DISK IS NOW   ", "    PORTABLE    ", 1);
  return Message("PROJ>99:USE ONLY", "IN 3.30 OR ABOVE", 1);
}

// ---- Jaz cartridge ------------------------------------------------------------------------

namespace {

bool Contains(char const* text, char const* part) {
  std::string lower = text != nullptr ? text : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(part) != std::string::npos;
}

}  // namespace

int JazCartridgeDialog::Accept() {
  char const* result = nullptr;
  {
    BlinkOpBlock busy(this);
    theController->Stop();
    unsigned const id = static_cast<unsigned>(SelectedVolumeID());
    SCSIDevice* const device = SCSI::Scan(id);
    if (device == nullptr) {
      result = "NO DEVICE!";
    } else if (!Contains(device->Vendor(), "iomega") || !Contains(device->Product(), "jaz")) {
      result = "NOT A jaz DRIVE!";
    } else {
      JazProtectSCSI command(protect != 0);
      if (SCSI::Do(id, &command) != 0) result = "COMMAND FAILED!";
    }
    SampleNumber at = theController->CurSample();
    theController->GotoSample(&at, 0);
  }
  if (result != nullptr) return Message(result, nullptr, 1);
  return Dialog::Accept();
}
