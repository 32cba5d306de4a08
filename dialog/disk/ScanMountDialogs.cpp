// SCAN SCSI BUS: what answers at ids 0 to 7 (vendor, kind, product, firmware revision.
#include "dialog/disk/ScanMountDialogs.h"

#include <cstdio>
#include <cstring>

#include "Controller.h"
#include "RTXDebug.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/frame/MountProcedure.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/SpecialFields.h"
#include "dialog/frame/StaticField.h"
#include "engine/QD6.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "rembus/Display.h"

// Surveys the eight SCSI ids and shows one device at a time, and offers the mounting and
// unmounting of the file system. The scan screen fills its devices table once in Initialize; after
// that ShowDetail only formats the entry picked by the two fields, without touching the bus. The
// mount screen presets its choice from the engine's mounted flag, then Accept gathers the user's
// answers before handing over to the common mount or unmount procedure. Declining a warning on the
// way closes the screen with the file system still mounted.
extern int32_t MORVU_majorVer;
extern int32_t MORVU_minorVer;

namespace {

// This id is never looked up as a device; it is described as the adapter itself once SCSI is
// initialized.
constexpr int kAdapterId = 7;

// A null text becomes an empty one. The size must be that of the whole destination array,
// including room for the terminator.
void Copy(char* to, size_t size, char const* from) {
  // A longer text is cut to the field.
  if (std::snprintf(to, size, "%s", from != nullptr ? from : "") < 0 && size > 0) to[0] = 0;
}

}  // namespace

// ---- SCAN SCSI BUS ------------------------------------------------------------------------

void ScanSCSIDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "x:"));
  AddField(new ScanSCSIIDField(1, 0, 0, 1, 0, 0, 7));
  AddField(new ScanDetailField(2, 12, 0, 4, 0, 0, 2));
}

void ScanSCSIDialog::Initialize() {
  FieldDialog::Initialize();
  {
    BlinkOpBlock block(this, "    SCANNING    ");
    if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, 0, "SCAN SCSI BUS...", 1);
    // The controller is stopped before the bus is scanned.
    if (theController != nullptr) theController->Stop();
    SCSI::Scan();
    Prefs* const prefs = theController != nullptr ? theController->Prefs() : nullptr;
    for (int id = 0; id < 8; id++) {
      Device& d = devices[id];
      // The branches below fill only some of the texts, so the entry is emptied first; a disabled
      // id, for instance, gets no kind, revision or serial, and would otherwise keep those of an
      // earlier scan.
      d = Device{};
      SCSIDevice* const device =
          id < kAdapterId ? SCSI::Device(static_cast<unsigned>(id)) : nullptr;
      // The order of the tests matters: the adapter comes first, then disabled ids, so a disabled
      // drive is listed as such even if it answered. If SCSI is not initialized, id 7 falls
      // through to the later cases.
      if (id == kAdapterId && SCSI::InitFlag() != 0) {
        Copy(d.vendor, sizeof d.vendor, "Qe CORP");
        Copy(d.product, sizeof d.product, "Qe SCSI ENGINE");
        char version[16];
        // Each part is reduced to two digits: 3 and 5 give "0305".
        std::snprintf(version, sizeof version, "%02d%02d", static_cast<int>(MORVU_majorVer % 100),
                      static_cast<int>(MORVU_minorVer % 100));
        Copy(d.revision, sizeof d.revision, version);
        Copy(d.kind, sizeof d.kind, "CONT");
      } else if (prefs != nullptr && !prefs->IsDiskIDEnabled(id)) {
        Copy(d.vendor, sizeof d.vendor, "UNKNOWN");
        Copy(d.product, sizeof d.product, "DISABLED");
        Printf("SCSI Scan: ID=%d DISABLED", id);
      } else if (device == nullptr) {
        Copy(d.vendor, sizeof d.vendor, "UNKNOWN");
        std::snprintf(d.product, sizeof d.product, "NO DEVICE %d", id);
        Copy(d.kind, sizeof d.kind, "????");
      } else {
        Copy(d.vendor, sizeof d.vendor, device->Vendor());
        Copy(d.product, sizeof d.product, device->Product());
        Copy(d.revision, sizeof d.revision, device->Revision());
        Copy(d.kind, sizeof d.kind, device->DeviceString());
        Copy(d.serial, sizeof d.serial, device->Serial());
        Printf("SCSI Scan: ID=%d %s %s %s %s %s", id, d.kind, d.vendor, d.product, d.revision,
               d.serial);
        // A negative group means that the engine has no group for this id, and the volume is reset
        // before its label is looked for.
        if (theQD6 != nullptr && theQD6->Volume2Group(id) < 0) theQD6->ResetVolume(id);
        FileVolume* const volume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
        if (volume != nullptr) {
          // A mounted volume only has its label read. One that is not mounted is mounted for the
          // label and then unmounted, so the scan leaves the mount state as it found it.
          if (volume->IsMounted()) {
            if (volume->BootSector() != nullptr)
              device->VolumeLabel(volume->BootSector()->VolumeLabel());
          } else {
            int const type = device->DeviceType();
            // SCSI type 5 is the CD and DVD class, tried only for DVD-RAM or for a hard disk that
            // presents itself as a DVD. Types 0 (direct access) and 7 (optical memory) are tried
            // without further tests.
            bool const dvd =
                type == 5 && ((theFileSystem != nullptr && theFileSystem->IsDVD_RAM(id)) ||
                              device->IsHDMasqueradingAsDVD());
            if (type == 0 || type == 7 || dvd) {
              // A nonzero result means the mount failed; it is logged, and there is nothing to
              // unmount.
              if (volume->Mount(0) != 0) {
                Printf("Drive %d won't mount", id);
              } else {
                if (volume->BootSector() != nullptr)
                  device->VolumeLabel(volume->BootSector()->VolumeLabel());
                volume->Unmount(1);
              }
            }
          }
        }
      }
    }
    // Until this is set ShowDetail returns at once, so a field change cannot draw a table that is
    // still being filled.
    scanned = true;
  }
  Refresh();
  if (auto* idField = dynamic_cast<NumericField*>(Field(1))) idField->SetValue(0);
  // Drawn last, after the refresh and the reset to id 0, so the texts on screen belong to the id
  // shown.
  ShowDetail();
}

void ScanSCSIDialog::ShowDetail() {
  if (!scanned || theDisplay == nullptr) return;
  auto* idField = dynamic_cast<NumericField*>(Field(1));
  auto* detailField = dynamic_cast<NumericField*>(Field(2));
  int const id = idField != nullptr ? static_cast<int>(idField->Value()) : 0;
  int const detail = detailField != nullptr ? static_cast<int>(detailField->Value()) : 0;
  // Guards the index into the eight entries.
  if (id < 0 || id > 7) return;
  Device const& d = devices[id];
  // Detail 0 pairs the kind with the product name, 1 the label "REV" with the revision, and
  // anything else "SER#" with the serial number.
  char const* const label = detail == 0 ? d.kind : detail == 1 ? "REV" : "SER#";
  char const* const line = detail == 0 ? d.product : detail == 1 ? d.revision : d.serial;
  char row0[20], row1[20];
  // Nine columns of vendor and four of label make 13, which from column 3 reach the end of the
  // 16-column row. The id and its colon stay untouched, and the label starts at column 12, where
  // the detail field is.
  std::snprintf(row0, sizeof row0, "%-9.9s%-4.4s", d.vendor, label);
  std::snprintf(row1, sizeof row1, "%-16.16s", line);
  theDisplay->Lcd()->WriteString(3, 0, row0, 0);
  theDisplay->Lcd()->WriteString(0, 1, row1, 1);
}

// ---- MOUNT / UNMOUNT ----------------------------------------------------------------------

char* MountFilesystemDialog::FormatString() {
  // Two choices follow the title: value 0 is the mount name and value 1 the same name with "UN"
  // before it.
  std::snprintf(text, sizeof text, "FILESYSTEM:\n &%s  &UN%s", DIALOG_mountName, DIALOG_mountName);
  return text;
}

int MountFilesystemDialog::InitialValue() {
  // The preset is the action that changes the present state: unmount when mounted, mount when not
  // or when there is no engine.
  return theQD6 != nullptr && theQD6->MountedFlag() != 0 ? 1 : 0;
}

int MountFilesystemDialog::Accept() {
  bool const mounted = theQD6 != nullptr && theQD6->MountedFlag() != 0;
  if (Value() == 1) {
    // If nothing is mounted these stay 0 and the follow-up procedure still runs.
    int r = 0, bwavWarning = 0, makePortable = 0;
    if (mounted) {
      FileVolume* const save = theQD6->SaveVolume();
      bool const native = save != nullptr && theQD6->IsMountedAudioVolume(save->VolumeID()) != 0 &&
                          save->IsNativeBWAV();
      Prefs* const prefs = theController->Prefs();
      if (prefs != nullptr && prefs->ConvertOnUnmount() != 0) {
        // A volume already in native BWAV form is not offered the conversion; only the warning
        // flag is passed on.
        if (native) {
          bwavWarning = 1;
        } else {
          int const answer = ConfirmCC("MAKE PORTABLE?", 0, "NO", "YES");
          // A negative answer abandons the unmount, whereas NO (0) goes on to unmount without
          // converting.
          if (answer < 0) return Complete();
          if (answer == 1) {
            ::System* const system = theController->System();
            // The warnings depend on the highest defined project: 99 passes without them, 100
            // brings up both.
            if (system != nullptr && system->Projects() != nullptr &&
                system->Projects()->LastDefinedProject() > 99) {
              int ok = 0;
              theDialogManager->PushDialog(
                  new WarningDialog("PROJ>99:USE ONLY", "IN 3.30 OR ABOVE", &ok, 0));
              // The warning is processed here, before the next line reads ok; a negative ok gives
              // up the whole unmount.
              theDialogManager->ProcessDialog();
              if (ok < 0) return Complete();
              theDialogManager->PushDialog(
                  new WarningDialog(" MAY LOSE AUDIO ", "IN 3.26 OR BELOW", &ok, 0));
              theDialogManager->ProcessDialog();
              if (ok < 0) return Complete();
            }
            makePortable = 1;
          }
        }
      }
      r = CommonUnmount(makePortable, 1, 0);
    }
    return CommonAfterUnmount(r, 0, bwavWarning);
  }
  // An already mounted file system is not mounted again. Only the disk configuration tested here
  // opens the disk selection; in other cases the screen just stays.
  if (mounted) {
    if (theController->DiskConfig() == 4 && theController->Prefs()->SingleDiskConfigID() >= 0)
      theDialogManager->PushDialog(new SelectDiskDialog(PopLevels() + 1));
    return Continue();
  }
  return CommonAfterMount(CommonMount(0), 0, 0, 1);
}
