// The disk choice every disk screen starts from, and the wizard that writes a new.
#include "dialog/disk/InitDiskDialogs.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "Controller.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/SystemVolume.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "iface/DVDStatus.h"
#include "model/Prefs.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Lets the user pick a disk and writes a new volume on it. InitDiskDialog::Accept() checks and
// unmounts, asks for the kind, and then either writes at once or goes on to InitConfirmDialog, for
// one kind by way of InitClusterDialog. Both ends share the same helpers: FormatMedium() where
// needed, InitVolume(), Remount(), Report() and AfterMountError(). The disks are unmounted before
// the kind is asked, so engineMounted travels from dialog to dialog to tell the last step how to
// bring them back.
int M_LastDisk = 0;

constexpr int kHostDVD = 8;
constexpr int kNoVolumeStatus = ERR_NO_VOLUME;
constexpr int kWriteProtected = ERR_WRITE_PROTECTED;

unsigned long MachineMemory() { return RTXMemory::InstalledMemory(); }
// Called through a pointer so that InitDisk_MemoryProbe() can put another source in; passing null
// there brings MachineMemory back.
unsigned long (*M_MemoryProbe)() = MachineMemory;

// The field's choice copied into text (the field's own copy freed); null
// without a choice.
char* ChoiceText(ValueField const* field, char* text, size_t size) {
  if (field == nullptr) return nullptr;
  char* const copy = field->Selection();
  if (copy == nullptr) return nullptr;
  std::snprintf(text, size, "%s", copy);
  delete[] copy;
  return text;
}

bool IsRewritableOptical(int id) {
  return theFileSystem != nullptr && (theFileSystem->IsDVD_RAM(id) || theFileSystem->IsBD_RE(id));
}

// Formats an unformatted DVD-RAM or BD-RE medium.
int FormatMedium(Dialog* dialog, int id) {
  BlinkOpBlock block(dialog, "   FORMATTING   ");
  SCSICommand* command = nullptr;
  // A medium that is not DVD-RAM is taken for BD-RE, so callers check IsRewritableOptical() first;
  // theFileSystem must not be null here.
  if (theFileSystem->IsDVD_RAM(id))
    command = new FormatDVDRAMSCSI(0);
  else
    command = new FormatBDRESCSI(0);
  command->Timeout(255);
  int const status = SCSI::Do(static_cast<unsigned>(id), command);
  if (status != 0) Printf("FORMAT FAILED");
  delete command;
  return status;
}

int InitVolume(Dialog* dialog, int id, int clusterBytes, int metaClusters, int kind, int waves) {
  BlinkOpBlock block(dialog, "  INITIALIZING  ");
  if (theQD6 == nullptr) return ERR_CANT_EXECUTE;
  return theQD6->InitDisk(id, clusterBytes, metaClusters, kind, waves, 0);
}

// The drive's volume mounted once and let go, so that its label is read
// again; the engine's disks through the mount procedure.
int Remount(Dialog* dialog, int id, int engineMounted, bool* mounted) {
  // Stays 0 for a host DVD and for a single volume: just the engine's mount procedure can report a
  // failure to the caller.
  int m = 0;
  if (FileSystem::IsHostConnectedDVD(id)) {
    BlinkOpBlock block(dialog, "    MOUNTING    ");
    Printf("remount host vol %X", FileSystem::UseHost(id));
    theFileSystem->MountAllHostVolumes();
  } else if (engineMounted != 0) {
    m = dialog->CommonMount(0);
    m = dialog->CommonAfterMount(m, 3, 0, 1);
    *mounted = true;
  } else if (FileVolume* volume = VolumeOf(id)) {
    volume->Mount(0);
    // Let go again, as the engine had no disks mounted when the init began.
    if (volume->IsMounted()) volume->Unmount(0);
  }
  return m;
}

// A cancel is tested first, so status does not matter then. ProcessDialog() runs the message here,
// before the caller goes on to AfterMountError().
void Report(Dialog* dialog, int id, bool cancelled, int status) {
  int const shown = FileSystem::UseHost(id);
  if (cancelled) {
    Printf("INIT %X: CANCELLED", shown);
    dialog->Message("INIT CANCELLED", "PRESS ANY BUTTON", 0);
  } else if (status == kWriteProtected) {
    Printf("WRITE PROTECTED, CAN'T INIT DISK %X:", shown);
    dialog->Message("WRITE PROTECTED", "CAN'T INIT DISK", 0);
  } else if (status != 0) {
    Printf("CAN'T INIT DISK %X: err %d [%s]", shown, status, ErrorText(status));
    dialog->Message("CAN'T INIT DISK", "PRESS ANY BUTTON", 0);
  } else {
    Printf("INIT %X: COMPLETE", shown);
    dialog->Message("INIT COMPLETE", "PRESS ANY BUTTON", 0);
  }
  theDialogManager->ProcessDialog();
}

// After the report: a failed remount leaves every disk unmounted.
int AfterMountError(Dialog* dialog, int engineMounted, int m) {
  if (engineMounted == 0 || m == 0) return dialog->Complete();
  dialog->Message("  MOUNT ERROR", nullptr, 0);
  theDialogManager->ProcessDialog();
  int const r = dialog->CommonUnmount(0, 0, 0);
  if (r != 0) return dialog->CommonAfterUnmount(r, 0, 0);
  return dialog->Message("DISKS UNMOUNTED", nullptr, 1);
}

// The unformatted-medium question: 1 format, 0 leave it, -1 cancel.
int AskFormat(Dialog* dialog) {
  // Any answer but YES gives -1, and both callers then cancel the whole init.
  int const answer = dialog->ConfirmCC("DISK UNFORMATTED:", "FORMAT?", 1, "NO", "YES");
  return answer == 1 ? 1 : -1;
}

}  // namespace

void InitDisk_MemoryProbe(unsigned long (*probe)()) {
  M_MemoryProbe = probe != nullptr ? probe : MachineMemory;
}

unsigned long InitDisk_Memory() { return M_MemoryProbe(); }

// ---- the disk choice ----------------------------------------------------------------------

void DiskDialog::ForgetLast() { M_LastDisk = 0; }

void DiskDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, title));
  bool const dvd = theFileSystem != nullptr && theFileSystem->HasHostConnectedDVD();
  // Index 7 exists only in the list with the DVD; if that drive is gone, the choice falls back to
  // disk 0.
  int const last = !dvd && M_LastDisk > 6 ? 0 : M_LastDisk;
  choice = new ValueField(1, 12, 0, 1, dvd ? "&0&1&2&3&4&5&6&B" : "&0&1&2&3&4&5&6", last, 1);
  AddField(choice);
}

int DiskDialog::SelectedVolumeID() {
  int const index = choice != nullptr ? choice->Value() : 0;
  // Stores the index, not the volume ID, because AddFields() hands it back to the field: for the
  // DVD 7 is kept while 8 is returned.
  M_LastDisk = index;
  return index == 7 ? kHostDVD : index;
}

char* DiskDialog::Selection() { return ChoiceText(choice, text, sizeof text); }

// ---- INIT DISK ----------------------------------------------------------------------------

int DiskDialog::ShownVolumeID() const {
  // Same mapping as SelectedVolumeID() without the store, so Tick() can ask for the disk shown
  // without changing the remembered one.
  int const index = choice != nullptr ? choice->Value() : 0;
  return index == 7 ? kHostDVD : index;
}

// ---- INIT DISK ----------------------------------------------------------------------------

int InitDiskDialog::Tick() {
  char line[20];
  // Sixteen blanks, written over the row on each tick, wipe the busy text once the DVD is idle or
  // another disk is chosen.
  std::snprintf(line, sizeof line, "%16s", "");
  bool const dvd = FileSystem::IsHostConnectedDVD(ShownVolumeID());
  if (dvd && DVD_status < 0) {
    if (CursorFlag() != 0) CursorOff();
    if (--blinkCountdown <= 0) {
      blinkCountdown = 5;
      blinkFlag = blinkFlag != 0 ? 0 : 1;
    }
    DVD_BusyRow(line, blinkFlag != 0);
  } else if (dvd && CursorFlag() == 0) {
    CursorOn();
    ShowCursor();
  }
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, 1, line, 1);
  return FieldDialog::Tick();
}

int InitDiskDialog::Accept() {
  if (theController != nullptr && theController->State() != 0)
    return Message("CAN'T INIT IN   ", "PLAY OR RECORD  ", 1);
  if (theFileSystem == nullptr) return Message("CAN'T INIT DISK", nullptr, 1);
  int const id = SelectedVolumeID();
  bool const dvd = FileSystem::IsHostConnectedDVD(id);
  FileVolume* volume = VolumeOf(id);
  if (volume == nullptr && theFileSystem->SysVolume(id) != nullptr) {
    BlinkOpBlock block(this, "    CHECKING    ");
    SCSI::Scan();
    // A system volume with no file volume gets a FAT32 one, so that the mount further down has an
    // object to try.
    theFileSystem->SysVolume(id)->SetFileVolume(new Fat32Volume(id, 0));
    FileSystem::VolFileSysType(id, 0);
    volume = VolumeOf(id);
  }
  char question[24];
  if (dvd) {
    // Any status but 0 refuses the init, while the busy row in Tick() appears for negative values
    // alone.
    if (DVD_status != 0) {
      ShowDVDStatus();
      return Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
    }
    std::snprintf(question, sizeof question, "%s",
                  theFileSystem->IsDVD_RAM(id) ? "INIT DVD-RAM?"
                  : theFileSystem->IsBD_RE(id) ? "INIT BD-RE?"
                                               : "INIT DISK?");
  } else {
    if (!IsEnabled(id)) {
      char line[20];
      std::snprintf(line, sizeof line, "   DISK ID: %X", static_cast<unsigned>(id));
      return Message(line, "  IS DISABLED  ", 1);
    }
    std::snprintf(question, sizeof question, "INIT DISK %c?", FileSystem::VolumeToLetter(id));
  }
  if (Confirm(question, 0, "NO", "YES") != 1) return Complete();

  // Defaults of 128 KB clusters and one meta cluster. A mounted save volume lends its own values
  // instead, and they are read here because the unmount follows.
  int clusterBytes = 0x20000, metaClusters = 1, saveId = -1;
  FileVolume* const save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save != nullptr && save->BootSector() != nullptr && save->IsMounted()) {
    saveId = save->VolumeID();
    clusterBytes = static_cast<int>(save->BytesPerCluster());
    metaClusters = static_cast<int>(save->BootSector()->MetaClusters());
  }
  // Noted before the unmount, as the flag is needed afterwards to choose the way back in
  // Remount().
  int const engineMounted = !dvd && theQD6 != nullptr && theQD6->MountedFlag() != 0 ? 1 : 0;
  int status = 0;
  if (dvd) {
    BlinkOpBlock block(this, "   UNMOUNTING   ");
    Printf("unmount host vol %X", FileSystem::UseHost(id));
    theFileSystem->UnMountDVDVolumes();
  } else if (engineMounted != 0) {
    // Set to 1 when the mounted save volume is a different disk from the one to be written: save 2
    // and id 3 give 1, save 3 and id 3 give 0.
    int const other = saveId >= 0 && saveId != id ? 1 : 0;
    int const r = CommonUnmount(0, other, 0);
    if (r != 0) return CommonAfterUnmount(r, 0, 0);
  }

  int oldData = 0, deviceType = 0;
  bool checkFailed = false;
  {
    BlinkOpBlock block(this, "    CHECKING    ");
    if (FileSystem::IsSCSI(id)) {
      unsigned long sectors = 0;
      unsigned short sectorSize = 0;
      status =
          SCSI::CheckDrive(static_cast<unsigned>(id), &sectors, &sectorSize, &deviceType, nullptr);
      if (status != 0) {
        checkFailed = true;
        // A DVD that fails the check may just be unformatted, so the error is dropped and
        // checkFailed alone remembers it for the format question.
        if (dvd) status = 0;
      }
    }
    volume = VolumeOf(id);
    if (volume != nullptr && !checkFailed) {
      int const r = volume->Mount(0);
      // This status stops the init and is reported below as a failure. Any other mount error
      // leaves oldData at 0 and the init goes on.
      if (r == kNoVolumeStatus) {
        Printf("No volume to init");
        status = r;
      } else if (r == 0) {
        oldData = 1;
        volume->Unmount(0);
      }
    }
  }

  int kind = 0;
  bool cancelled = false;
  bool const offersKind = FileSystem::IsSCSI(id) && status == 0 &&
                          (deviceType == 0 || deviceType == 5 || deviceType == 7);
  if (offersKind) {
    int lastButton = 0;
    // kind and lastButton are written through pointers while ProcessDialog() runs the choice, so
    // both hold their result when it returns.
    theDialogManager->PushDialog(new InitVolumeTypeDialog(&kind, &lastButton, 0));
    theDialogManager->ProcessDialog();
    if (lastButton == Buttons::CANCEL || lastButton == Buttons::MENUPREV) {
      // Nothing was touched: the disks come back as they were.
      bool mounted = false;
      Remount(this, id, engineMounted, &mounted);
      return lastButton == Buttons::CANCEL ? Cancel() : Continue();
    }
    if (kind == 64) {
      // The disks stay unmounted from here on; the next dialog gets engineMounted to remount them,
      // and one more pop level to account for this dialog.
      theDialogManager->PushDialog(
          new InitConfirmDialog(id, engineMounted, oldData, 64, 0x8000, 3, PopLevels() + 1));
      return Continue();
    }
    if (kind == 1) {
      theDialogManager->PushDialog(
          new InitClusterDialog(id, engineMounted, oldData, 1, PopLevels() + 1));
      return Continue();
    }
    if (kind == 16 && (dvd || deviceType == 5 || deviceType == 7)) {
      Message("  CAN'T FORMAT  ", " DISK WITH HFS  ", 0);
      theDialogManager->ProcessDialog();
      // Treated as a cancel, so the write is skipped but the disks are still remounted below.
      cancelled = true;
    }
  }
  // No kind (a drive that is no disk, a tape) leaves nothing to be written:
  // refused rather than reported as done.
  if (!cancelled && status == 0 && kind != 8 && kind != 16 && kind != 32) status = ERR_CANT_EXECUTE;

  int format = 0;
  if (!cancelled && status == 0) {
    if (oldData != 0) {
      if (Confirm("ERASE OLD DATA?", 0, "NO", "YES") != 1) cancelled = true;
    } else if (dvd && checkFailed && IsRewritableOptical(id) && !theFileSystem->IsFormatted(id)) {
      format = AskFormat(this);
      if (format != 1) cancelled = true;
    }
  }
  // A failed format leaves its status set, which skips the write on the next line.
  if (status == 0 && !cancelled && format == 1) status = FormatMedium(this, id);
  if (status == 0 && !cancelled) status = InitVolume(this, id, clusterBytes, metaClusters, kind, 0);

  bool mounted = false;
  // Runs after success, failure and cancel alike, since the disks were unmounted above.
  int const m = Remount(this, id, engineMounted, &mounted);
  Report(this, id, cancelled, status);
  return AfterMountError(this, engineMounted, m);
}

// ---- the volume kind ----------------------------------------------------------------------

char const* InitVolumeTypeDialog::Options() const {
  return "&EXPORT:MAC_HFS  &EXPORT:FAT32    &BACKUP:!ARCHIVE!&AUDIO:!MORVU!   &AUDIO:MORVU_BWAV";
}

// The table follows the order of Options(): index 3, the first audio entry, gives 1, and the one
// after it 64. An index outside the list gives 0, which InitDiskDialog::Accept() refuses to write.
int InitVolumeTypeDialog::KindOf(int index) const {
  static int const kinds[] = {16, 32, 8, 1, 64};
  return index >= 0 && index < 5 ? kinds[index] : 0;
}

char const* InitAudioVolumeTypeDialog::Options() const {
  return "&AUDIO:!MORVU!   &AUDIO:MORVU_BWAV";
}

int InitAudioVolumeTypeDialog::KindOf(int index) const { return index == 0 ? 1 : 64; }

void InitVolumeTypeDialog::AddFields() { field = AddChoice(Title(), Options(), First()); }

int InitVolumeTypeDialog::ButtonPress(unsigned code) {
  // Saved before the base class handles the button, because that may close the dialog;
  // InitDiskDialog::Accept() tells cancel and previous apart by it.
  if (lastButton != nullptr) *lastButton = static_cast<int>(code);
  return FieldDialog::ButtonPress(code);
}

int InitVolumeTypeDialog::Accept() {
  // Written on acceptance alone, so after a cancel the caller still has its starting value.
  if (kind != nullptr && field != nullptr) *kind = KindOf(field->Value());
  return Complete();
}

char* InitVolumeTypeDialog::Selection() { return ChoiceText(field, text, sizeof text); }

// ---- the cluster size ---------------------------------------------------------------------

namespace {
// A writable array because FormatString() returns char*. Both cluster dialogs share it, and its
// options must stay in the order BytesOf() expects.
char M_clusterText[] = "INIT FOR CLUSTER\nSIZE:&32 &64 &128KB";
}  // namespace

// Options 0, 1 and 2 give 32768, 65536 and 131072 bytes, the 32, 64 and 128 KB of the text; any
// other index counts as 128 KB.
int InitClusterDialog::BytesOf(int option) {
  return option == 0 ? 0x8000 : option == 1 ? 0x10000 : 0x20000;
}

char* InitClusterDialog::FormatString() { return M_clusterText; }

int InitClusterDialog::Accept() {
  theDialogManager->PushDialog(new InitConfirmDialog(volumeId, engineMounted, oldData, kind,
                                                     BytesOf(Value()), 1, PopLevels() + 1));
  return Continue();
}

char* InitClusterReturnDialog::FormatString() { return M_clusterText; }

int InitClusterReturnDialog::ButtonPress(unsigned code) {
  if (lastButton != nullptr) *lastButton = static_cast<int>(code);
  return SelectionDialog::ButtonPress(code);
}

int InitClusterReturnDialog::Accept() {
  // Hands the size back to its caller instead of pushing the confirm step as InitClusterDialog
  // does.
  if (clusterBytes != nullptr) *clusterBytes = InitClusterDialog::BytesOf(Value());
  return Complete();
}

// ---- the last step ------------------------------------------------------------------------

void InitConfirmDialog::Initialize() {
  std::snprintf(text, sizeof text, "INIT FOR WAVES?\n    &NO    &YES");
  SelectionDialog::Initialize();
  // Redrawn after a nested question: the options are gone by then.
  std::snprintf(text, sizeof text, "INIT DISK:      ");
}

int InitConfirmDialog::Accept() {
  int waves = Value();
  bool proceed = true;
  int format = 0, status = 0;
  // A size equal to kWaveMemory still counts as too little. The user may go on, but then without
  // waves.
  if (waves == 1 && M_MemoryProbe() <= kWaveMemory) {
    waves = 0;
    proceed = Confirm("INSUFFICIENT RAM", "CONTINUE?", 1, "NO", "YES") == 1;
  }
  bool const dvd = FileSystem::IsHostConnectedDVD(volumeId);
  if (proceed) {
    // The two questions exclude each other: oldData means the volume could be mounted, so the
    // medium is not asked about formatting.
    if (oldData != 0) {
      proceed = Confirm("ERASE OLD DATA?", 0, "NO", "YES") == 1;
    } else if (dvd && theFileSystem != nullptr && !theFileSystem->IsFormatted(volumeId) &&
               IsRewritableOptical(volumeId)) {
      format = AskFormat(this);
      proceed = format == 1;
    }
  }
  if (proceed && format == 1) status = FormatMedium(this, volumeId);
  if (proceed && status == 0)
    status = InitVolume(this, volumeId, clusterBytes, metaClusters, kind, waves);
  // Stays 0 when the remount is left out after a failure, so AfterMountError() then just completes
  // the dialog.
  int m = 0;
  bool mounted = false;
  // The engine's disks were left unmounted by a failure, so that the
  // faulty disk is not taken back into use unseen.
  if (dvd || status == 0) m = Remount(this, volumeId, engineMounted, &mounted);
  Report(this, volumeId, !proceed, status);
  return AfterMountError(this, engineMounted, m);
}
