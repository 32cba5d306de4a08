// The drive chooser every archive, burn, export, import and file screen builds on.
#include "dialog/frame/ArchiveDeviceDialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXTask.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/CStorageDeviceData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "iface/Archiver.h"
#include "file/filelib/audio/CFTManager.h"
#include "iface/DVDStatus.h"
#include "model/Prefs.h"
#include "platform/kernel/Errors.h"
#include "platform/storage/Volume.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Null while there is no file system, so callers test the result. The list belongs to the file
// system, and the dialog only fills it and empties it.
CDList<CStorageDeviceData>* Devices() {
  return theFileSystem != nullptr ? theFileSystem->DeviceList() : nullptr;
}

// Walks from the head, because an entry is known by its position alone: value n of the drive field
// is entry n of the list. A negative n, or one past the end, gives null; with two entries, n = 2
// steps twice and ends on null.
CStorageDeviceData* Entry(int n) {
  CDList<CStorageDeviceData>* list = Devices();
  if (list == nullptr || n < 0) return nullptr;
  CStorageDeviceData* at = list->peekHead();
  for (int i = 0; at != nullptr && i < n; i++) at = list->next(at);
  return at;
}

// The drive's letter alone says little: the field shows the whole drive.
class DriveField : public ValueField {
 public:
  using ValueField::ValueField;
  // With drives listed, the drawing goes through the chooser's AdjustValue, so the description
  // next to the letter survives a redraw of the field. An empty field, or one owned by another
  // kind of dialog, draws as a plain value field.
  void Show() const override {
    if (auto* chooser = dynamic_cast<ArchiveDeviceDialog*>(Owner()); chooser && Count() > 0)
      chooser->AdjustValue(Value());
    else
      ValueField::Show();
  }
};

// A host volume the platform mounts read-only (a CD, a locked share).
bool HostReadOnly(int beosId) {
  // Ids of 0 or less name no host volume. A volume that fails InitCheck also counts as writable
  // here, so Accept does not refuse it for being read-only.
  if (beosId <= 0) return false;
  BVolume volume(beosId);
  return volume.InitCheck() == B_OK && volume.IsReadOnly();
}

}  // namespace

// Only keeps the settings; the drives are scanned later, in Initialize. A null title leaves out
// the static title field.
ArchiveDeviceDialog::ArchiveDeviceDialog(int popLevels, int accessMode, bool listHostDrives,
                                         bool listFloppy, bool listNetwork, bool listWeb,
                                         bool listMultiDrive, bool listScsiDisks, bool listTapes,
                                         char const* title)
    : FieldDialog(popLevels, 0, 0),
      title(title),
      accessMode(accessMode),
      listHostDrives(listHostDrives),
      listFloppy(listFloppy),
      listNetwork(listNetwork),
      listWeb(listWeb),
      listMultiDrive(listMultiDrive),
      listScsiDisks(listScsiDisks),
      listTapes(listTapes) {}

// Undoes what the chooser set up: it empties the device list, releases the SCSI disk named in the
// prefs and lets the recovery manager go on. Accept writes that pref, so the disk released is the
// one last accepted, if it is a SCSI disk.
ArchiveDeviceDialog::~ArchiveDeviceDialog() {
  // The field points into the list's texts.
  if (deviceField != nullptr) deviceField->ResetValues();
  // Devices() returns a list only when theFileSystem is set, so the pointer needs no second test
  // here.
  if (CDList<CStorageDeviceData>* list = Devices()) theFileSystem->DeleteDevices(*list);
  Prefs* prefs = ThePrefs();
  if (theFileSystem != nullptr && prefs != nullptr) {
    int const id = FileSystem::UseSCSI(prefs->ArchiveDevice());
    if (FileSystem::IsSCSI(id)) {
      // An audio disk the engine uses stays as it is.
      if (theQD6 == nullptr || theQD6->IsMountedAudioVolume(id) == 0) {
        if (FileVolume* volume = theFileSystem->Volume(id);
            volume != nullptr && volume->IsMounted()) {
          // The file entries are dropped together with the mount, so none are left describing a
          // disk that is no longer mounted.
          volume->Unmount(1);
          volume->ClearFileListEntries();
        }
      }
      // Outside the audio test on purpose of order: the lock is released for a SCSI id even when
      // the engine keeps the disk mounted.
      theFileSystem->UnLock(id);
    }
  }
  // Counterpart of the Suspend in Initialize, under the same flag: recovery stays suspended for
  // the life of the chooser, not just during the scan.
  if (MORVU_useCFTFlag != 0 && theRecoveryManager != nullptr) theRecoveryManager->Resume(true);
}

void ArchiveDeviceDialog::AddFields() {
  if (title != nullptr) AddField(new StaticField(0, 0, 0, title));
  deviceField = new DriveField(1, 0, 1, 16, nullptr, 0, 1);
  // The same routine serves as the field's callback and is called by Refresh and DriveField::Show,
  // so the row has one format however it comes to be drawn.
  deviceField->FuncPtr(static_cast<FieldCallback>(&ArchiveDeviceDialog::AdjustValue));
  AddField(deviceField);
}

// Rescans the drives and refills the field from the result. Initialize calls it once, and Tick
// again when a DVD operation ends. The field is cleared first because its values point at texts in
// the list that ScanDevices is about to refill.
void ArchiveDeviceDialog::BuildList() {
  if (deviceField == nullptr || theFileSystem == nullptr) return;
  deviceField->ResetValues();
  // The floppy's explorer is let go before the volume under it is unmounted and mounted again.
  theFileSystem->UnmountFloppyExplr();
  if (FileVolume* floppy = theFileSystem->Volume(FileSystem::kFloppyID)) {
    floppy->Unmount(1);
    floppy->Mount(0);
  }
  SCSI::Scan();
  for (int id = 0; id < FileSystem::kNumSCSI; id++) {
    // Only ids that answered the scan are looked at, and without the audio engine there are no
    // groups to ask about.
    if (SCSI::Device(static_cast<unsigned>(id)) == nullptr || theQD6 == nullptr) continue;
    int const group = theQD6->Volume2Group(id);
    // A disk in no group, or in a group with no first volume, is reset before the scan; one in a
    // working group is left alone.
    if (group == -1 || theQD6->GroupFirstVolume(group) < 0) theQD6->ResetVolume(id);
  }
  Prefs* prefs = ThePrefs();
  char const* server = "";
  int configured = 0;
  if (prefs != nullptr) {
    // The protocol flag decides whether the server is known by its name or by its share. Either
    // may come back null, which the ScanDevices call turns into an empty string.
    server = prefs->NetworkTransferProtocolFlag() != 0 ? prefs->NetworkServerName()
                                                       : prefs->NetworkServerShare();
    configured = prefs->NetworkServerConfiguredFlag();
  }
  CDList<CStorageDeviceData>& list = *theFileSystem->DeviceList();
  theFileSystem->ScanDevices(list, listHostDrives, listFloppy, listNetwork, listWeb, listMultiDrive,
                             listScsiDisks, listTapes, accessMode, configured,
                             server != nullptr ? server : "");
  int const count = list.numberOfItems();
  CStorageDeviceData* at = list.peekHead();
  // The count and the chain are checked against each other. Should the list report 3 items but
  // hold 2, the third pass finds null, logs it and stops, leaving two values in the field.
  for (int i = 0; i < count; i++) {
    if (at == nullptr) {
      Printf("no iter for deviceField ofs %x", static_cast<unsigned>(i));
      break;
    }
    // Values go in strictly in list order, since the Lookup methods turn a field value back into
    // an entry by position. Sorting or skipping here would pair a letter with another drive's id.
    deviceField->AddValue(at->Letter());
    at = list.next(at);
  }
  // The wheel's range follows the new values.
  deviceField->Initialize(this);
}

// Waits for the DVD, halts the transport, scans, and then puts the field on the drive used last.
// The busy text lives in an inner block so that it is gone before the row is redrawn or a message
// comes up.
void ArchiveDeviceDialog::Initialize() {
  FieldDialog::Initialize();
  CursorOff();
  {
    BlinkOpBlock busy(this, "    LOADING     ");
    // A negative status means the DVD is still busy. The scan waits for it here, looking again
    // once a second.
    while (DVD_status < 0) {
      ShowDVDStatus();
      RTXTask::Sleep(RTXTask::kTicksPerSecond);
    }
    busy.Text("    SCANNING    ");
    // The transport stops and recovery is suspended before BuildList, which may unmount the floppy
    // and reset disks.
    if (theController != nullptr) theController->Stop();
    if (MORVU_useCFTFlag != 0 && theRecoveryManager != nullptr) theRecoveryManager->Suspend(false);
    BuildList();
  }
  Refresh();
  // Nothing was found, so there is no value to select; the return keeps SetValue from running on
  // an empty field.
  if (deviceField == nullptr || deviceField->Count() == 0) {
    Message(" ARCHIVE DEVICE", "   NOT FOUND", 1);
    return;
  }
  Prefs* prefs = ThePrefs();
  int const wanted = prefs != nullptr ? prefs->ArchiveDevice() : -1;
  // The first drive is the fallback when the wanted one is gone. With ids 2 and 5 listed, a wanted
  // 5 selects value 1, and a wanted 9 leaves value 0.
  int chosen = 0;
  for (int n = 0; n < deviceField->Count(); n++) {
    int const id = LookupDeviceID(n);
    // Any host-connected DVD drive stands in for another, so the choice holds even if the drive's
    // id differs from the one stored.
    if (id == wanted ||
        (FileSystem::IsHostConnectedDVD(id) && FileSystem::IsHostConnectedDVD(wanted))) {
      chosen = n;
      break;
    }
  }
  deviceField->SetValue(chosen);
}

// Writes the whole row as letter, colon and description. A one-character letter and the
// 14-character padding make exactly 16 characters, so a short description also wipes what a longer
// one left behind.
void ArchiveDeviceDialog::AdjustValue(int n) {
  if (deviceField == nullptr) return;
  char line[40];
  std::snprintf(line, sizeof line, "%s:%-14s",
                deviceField->Name() != nullptr ? deviceField->Name() : "", LookupDeviceDesc(n));
  // The padding sets a minimum width only. A longer letter or description runs on past column 16
  // and is cut here.
  line[16] = 0;
  WriteAt(0, 1, line);
}

void ArchiveDeviceDialog::Refresh() {
  FieldDialog::Refresh();
  if (deviceField != nullptr && deviceField->Count() > 0) AdjustValue(deviceField->Value());
}

// While the DVD is busy the status row blinks; the first tick after that rescans the drives. For
// statuses -1, -1, 0, 0 the third tick rebuilds the list and the fourth does nothing more.
int ArchiveDeviceDialog::Tick() {
  CursorOff();
  if (DVD_status < 0) {
    // Counting down from 5 and toggling at 0 changes the row every fifth tick.
    if (--blinkCount <= 0) {
      blinkCount = 5;
      blinkState ^= 1;
      char line[20];
      DVD_BusyRow(line, blinkState != 0);
      WriteAt(0, 1, line);
    }
    lastDvdStatus = DVD_status;
  } else if (lastDvdStatus != 0) {
    {
      BlinkOpBlock busy(this, "    SCANNING    ");
      BuildList();
    }
    Refresh();
    // Cleared once the list is rebuilt; otherwise each later tick would scan again.
    lastDvdStatus = 0;
  }
  return FieldDialog::Tick();
}

int ArchiveDeviceDialog::ButtonPress(unsigned code) {
  if (DVD_status < 0) {
    // With the DVD busy the list may be about to change, so only the two keys that leave the
    // dialog get through.
    if (code != Buttons::CANCEL && code != Buttons::MENUPREV) return Continue();
    return FieldDialog::ButtonPress(code);
  }
  if (code == Buttons::SPACE && deviceField != nullptr && deviceField->Name() != nullptr &&
      theFileSystem != nullptr) {
    char path[8];
    // At most three characters of the letter, the colon and the terminator: five bytes of the
    // eight. A drive named C gives "C:".
    std::snprintf(path, sizeof path, "%.3s:", deviceField->Name());
    long long const free = theFileSystem->FreeBytes(path);
    // A negative count means the free space is not known, and then no message is shown.
    if (free >= 0) {
      char size[16];
      FileSystem::SizeString(size, free);
      char line[40];
      std::snprintf(line, sizeof line, " %s AVAILABLE", size);
      Message(line, "PRESS ANY BUTTON", 0);
    }
  }
  return FieldDialog::ButtonPress(code);
}

int ArchiveDeviceDialog::Wheel(int movement, unsigned counter) {
  // Keeps the selection still while the status row covers the drive.
  if (DVD_status < 0) return Continue();
  return FieldDialog::Wheel(movement, counter);
}

// Queues the message and has the manager process it at once, as callers return right afterwards.
// Without a manager nothing is shown.
void ArchiveDeviceDialog::TimedMessage(char const* line0, char const* line1, int ticks) {
  if (theDialogManager == nullptr) return;
  theDialogManager->PushDialog(new MessageTimeoutDialog(line0, line1, 0, ticks));
  theDialogManager->ProcessDialog();
}

// Each command gets at most two tries, and the outcome of the second is not reported, so callers
// cannot tell whether the tray moved.
void ArchiveDeviceDialog::OpenTray(int scsiId) {
  unsigned const id = static_cast<unsigned>(FileSystem::UseSCSI(scsiId));
  {
    ModeSenseSCSI sense;
    int rc = SCSI::Do(id, &sense);
    int length = rc == 0 && sense.Header() != nullptr ? sense.Header()[0] : 0;
    // A reply that succeeds but has a zero length byte in its header counts as a failure too.
    if (rc != 0 || length == 0) {
      Printf("retry Mode Sense rc %d len %d", rc, length);
      ModeSenseSCSI again;
      SCSI::Do(id, &again);
    }
  }
  StartUnitSCSI open(0, 1, 0);
  if (SCSI::Do(id, &open) != 0) {
    StartUnitSCSI again(0, 1, 0);
    SCSI::Do(id, &again);
  }
}

// Makes the selected drive the archive device. Returns 0 when the drive can be used and -1 when it
// cannot, usually after a message saying why. The prefs are written before the disk checks, so
// they hold the new choice even after a refusal by one of those.
int ArchiveDeviceDialog::Accept() {
  if (deviceField == nullptr || deviceField->Count() == 0) return -1;
  int const n = deviceField->Value();
  int id = LookupDeviceID(n);
  int beos = LookupBeOSdeviceID(n);
  // Clears the mode an earlier choice may have set, before any return below, so that a staged
  // write is not carried over to another drive.
  if (theController != nullptr) theController->ArchiveWriteMode(0);
  // The web entry is accepted without touching the prefs, the explorers or the archiver.
  if (id == FileSystem::kWebID) return 0;
  Prefs* prefs = ThePrefs();
  if (theFileSystem == nullptr || prefs == nullptr) return -1;

  if (FileSystem::IsHostConnectedDVD(id) && accessMode == 2) {
    int mode = 0;
    // Export type 2 takes a blank CD or an open audio CD and gives mode 3; other types take a
    // blank DVD or CD and give mode 2. A blank DVD-R under type 2 therefore keeps mode 0, and the
    // drive itself stays the target.
    if (prefs->ExportType() == 2) {
      if (theFileSystem->IsBlankCD_R(id) || theFileSystem->IsBlankCD_RW(id) ||
          theFileSystem->IsOpenCD_DA(id))
        mode = 3;
    } else if (theFileSystem->IsBlankDVD_R(id) || theFileSystem->IsBlankDVD_RW(id) ||
               theFileSystem->IsBlankCD_R(id) || theFileSystem->IsBlankCD_RW(id)) {
      mode = 2;
    }
    if (mode != 0) {
      // Written to the system disk first and burned afterwards.
      if (theController != nullptr) theController->ArchiveWriteMode(mode);
      // Both ids change together, so the prefs, explorers and checks below deal with the system
      // disk rather than the disc drive.
      id = theFileSystem->GetSystemDeviceID();
      beos = theFileSystem->GetSystemDeviceBeID();
    }
  }

  prefs->ArchiveDevice(id);
  prefs->BeOSDevice(beos);
  if (theController != nullptr) theController->DirtyState(4);

  char const* letter = deviceField->Name() != nullptr ? deviceField->Name() : "";
  // At most one explorer is pointed at the drive. The host case is tried before SCSI and needs a
  // positive host id; a network drive without an explorer falls through to the later cases.
  if (MoDirExplorer* net = FileSystem::IsNetworkDrive(id) ? theFileSystem->NetExplr(0) : nullptr) {
    net->DeviceID(id);
    net->BeOSdeviceID(beos);
    net->DeviceName(letter);
    net->Volume(theFileSystem->Volume(id));
  } else if (MoDirExplorer* host = beos > 0 ? theFileSystem->BootExplr(beos) : nullptr) {
    host->DeviceID(id);
    host->BeOSdeviceID(beos);
    host->DeviceName(letter);
    host->Volume(theFileSystem->Volume(id));
  } else if (MoDirExplorer* scsi = theFileSystem->SCSIExplr(id)) {
    scsi->DeviceName(letter);
    scsi->Volume(theFileSystem->Volume(id));
  }

  if (FileSystem::IsHostConnectedDVD(id)) {
    // A positive status means a disc task is running, so the drive is refused until it ends.
    if (DVD_status > 0) {
      ShowDVDStatus();
      Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
      return -1;
    }
    if ((accessMode == 2 || accessMode == 3) &&
        (theFileSystem->IsReadOnlyDisk(id) || !FileSystem::IsSCSI(id))) {
      AskForDisk("INSERT WRITEABLE", id);
      return -1;
    }
  }

  // Nor does a read-only host volume take what is written to it.
  if ((accessMode == 2 || accessMode == 3) && !FileSystem::IsSCSI(id) &&
      !FileSystem::IsNetworkDrive(id) && HostReadOnly(beos)) {
    TimedMessage("INSERT WRITEABLE", "      DISK      ", 20);
    return -1;
  }

  if (FileSystem::IsSCSI(id)) {
    // The id is shown as a hex digit: disk 10 reads as A.
    if (!prefs->IsDiskIDEnabled(id)) {
      char line[24];
      std::snprintf(line, sizeof line, "   DISK ID: %X", static_cast<unsigned>(id));
      TimedMessage(line, "  IS DISABLED  ", 20);
      return -1;
    }
    SCSIDevice* device = SCSI::Device(static_cast<unsigned>(id));
    if (device != nullptr && device->DeviceType() == SCSIDevice::kOptical) {
      int wait = 0;
      {
        BlinkOpBlock busy(this, "    LOADING     ");
        // Only optical drives are waited for. The busy block ends before the result is examined,
        // so the messages below are not drawn under its text.
        wait = SCSI::WaitForDevice(static_cast<unsigned>(id), 30000000LL);
      }
      // Formatting is the one wait result refused here; whatever else comes back, the test for an
      // empty drive follows.
      if (wait == ERR_FORMAT) {
        TimedMessage("  DISK FORMAT   ", "  IN PROGRESS   ", 20);
        return -1;
      }
      if (theFileSystem->IsEmpty(id)) {
        AskForDisk("     INSERT     ", id);
        return -1;
      }
    }
  }

  if (theArchiver == nullptr) return 0;
  // A SCSI disk is identified by its id alone, while other drives must match in the host id as
  // well.
  bool const same = FileSystem::IsSCSI(id)
                        ? theArchiver->Device() == id
                        : theArchiver->Device() == id && theArchiver->BeOSDevice() == beos;
  // The archiver already works on this drive; returning here spares it the ResetDevice below.
  if (same) return 0;
  if (id == FileSystem::kFloppyID && beos <= 0) {
    Printf("No floppy found");
    Message("NO FLOPPY FOUND", "PRESS ANY BUTTON", 0);
    return -1;
  }
  BlinkOpBlock busy(this, "    WORKING     ");
  theArchiver->ResetDevice();
  theArchiver->BeOSDevice(beos);
  theArchiver->Device(id);
  return 0;
}

// Returns -1 for a position with no entry, which Accept and Initialize can then compare like any
// other id.
int ArchiveDeviceDialog::LookupDeviceID(int n) const {
  CStorageDeviceData const* e = Entry(n);
  return e != nullptr ? e->VolumeID() : -1;
}

// The -1 for a missing entry fails the tests for a positive host id, so it is treated as no host
// volume.
int ArchiveDeviceDialog::LookupBeOSdeviceID(int n) const {
  CStorageDeviceData const* e = Entry(n);
  return e != nullptr ? e->DeviceID() : -1;
}

// A missing entry gives a printable text rather than null, since AdjustValue formats the result
// directly.
char const* ArchiveDeviceDialog::LookupDeviceDesc(int n) const {
  CStorageDeviceData const* e = Entry(n);
  return e != nullptr ? e->Name() : "?";
}

long long ArchiveDeviceDialog::LookupDeviceCapacity(int n) const {
  CStorageDeviceData const* e = Entry(n);
  return e != nullptr ? e->Capacity() : -1;
}

int ArchiveDeviceDialog::DeviceCount() const {
  return deviceField != nullptr ? deviceField->Count() : 0;
}

// Points into the file system's list, which the destructor empties, so the entry must not be kept
// beyond the dialog.
CStorageDeviceData* ArchiveDeviceDialog::Chosen() const {
  return DeviceCount() > 0 ? Entry(deviceField->Value()) : nullptr;
}

int ArchiveDeviceDialog::IsListed(int id) const {
  CDList<CStorageDeviceData>* list = Devices();
  return list != nullptr && theFileSystem->IsListed(*list, id) != 0 ? 1 : 0;
}

// The message is queued before the tray is opened and processed after it. Without a dialog manager
// the tray stays as it is.
void ArchiveDeviceDialog::AskForDisk(char const* line0, int scsiId) {
  if (theDialogManager == nullptr) return;
  theDialogManager->PushDialog(new MessageTimeoutDialog(line0, "      DISK      ", 0, 20));
  OpenTray(scsiId);
  theDialogManager->ProcessDialog();
}

// True means the server is mounted and *result is untouched. On false, *result holds what the key
// handler should return: the message for a bad address, or Continue with the login dialog pushed.
bool ArchiveDeviceDialog::MountServer(std::function<Dialog*()> const& login, int* result) {
  int rc;
  {
    BlinkOpBlock busy(this, "    MOUNTING    ");
    rc = theFileSystem->MountNetVolume(0);
  }
  if (rc == -10000) {
    *result = Message(" SERVER IP ADDR", "   IS INVALID", 1);
    return false;
  }
  if (rc != 0) {
    // The login dialog is built only here, so a mount that succeeds never creates one.
    theDialogManager->PushDialog(login());
    *result = Continue();
    return false;
  }
  return true;
}

// True means the disk is refused and *result is set; on false *result is left alone. Without the
// audio engine no disk is refused.
bool ArchiveDeviceDialog::RefuseMountedAudioDisk(int device, int* result) {
  if (theQD6 == nullptr || theQD6->IsMountedAudioVolume(device) == 0) return false;
  *result = Message(" CAN'T SAVE TO ", " A MOUNTED DISK ", 1);
  return true;
}

// The two callbacks let each screen supply its own login and folder dialogs. The picker is called
// only with a cursor already opened; otherwise the result OpenWriteCursor left is passed on.
int ArchiveDeviceDialog::PickWriteFolder(std::function<Dialog*()> const& login,
                                         std::function<Dialog*(MoDirExplorer*)> const& picker) {
  int result = Continue();
  MoDirExplorer* const cursor = OpenWriteCursor(login, &result);
  if (cursor == nullptr) return result;
  BlinkOpBlock busy(this, "    READING     ");
  theDialogManager->PushDialog(picker(cursor));
  return Continue();
}

// Opens the explorer of the drive in the prefs at its top folder, so Accept must have stored the
// choice first. A null return means *result already holds the answer for the key handler.
MoDirExplorer* ArchiveDeviceDialog::OpenWriteCursor(std::function<Dialog*()> const& login,
                                                    int* result) {
  FileSystem* const fs = theFileSystem;
  Prefs* const prefs = ThePrefs();
  *result = Continue();
  if (fs == nullptr || prefs == nullptr) {
    *result = Message(" NO DISK FOUND  ", nullptr, 1);
    return nullptr;
  }
  int const device = prefs->ArchiveDevice();
  int const hostId = prefs->BeOSDevice();
  MoDirExplorer* cursor = nullptr;
  if (FileSystem::IsNetworkDrive(device)) {
    if (!MountServer(login, result)) return nullptr;
    cursor = fs->NetExplr(0);
    if (cursor != nullptr)
      cursor->InitExplorer("", "", cursor->BeOSdeviceID(), fs->Volume(device), 1);
  } else if (FileSystem::IsSCSI(device)) {
    if (RefuseMountedAudioDisk(device, result)) return nullptr;
    FileVolume* const volume = fs->Volume(device);
    // A disk may reach this point unmounted, and it is mounted before its explorer is set on the
    // volume.
    if (volume != nullptr && !volume->IsMounted()) volume->Mount(1);
    cursor = fs->SCSIExplr(device);
    if (cursor != nullptr && volume != nullptr) cursor->InitExplorer("", "", 0, volume, 1);
  } else if (hostId > 0) {
    cursor = fs->BootExplr(hostId);
    // The system drive's cursor may be left in a folder of the program's
    // files, walking their list: the folder picker starts at the top.
    if (cursor != nullptr) {
      if (device == fs->GetSystemDeviceID()) cursor->InitClear();
      cursor->InitExplorer("", "", hostId, fs->Volume(device), 1);
    }
  }
  // Catches the drives that fit no case above as well as those whose explorer is missing.
  if (cursor == nullptr) *result = Message(" NO DISK FOUND  ", nullptr, 1);
  return cursor;
}

// ---- SAVE TO: ------------------------------------------------------------------------------

void SaveToDialog::Initialize() {
  // The base class selects the last archive device; this replaces it with the engine's save
  // volume. If that volume is unknown or not listed, the first drive is selected, not the base
  // class's choice.
  ArchiveDeviceDialog::Initialize();
  ValueField* field = DeviceField();
  if (field == nullptr || field->Count() == 0) return;
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  int chosen = 0;
  for (int n = 0; save != nullptr && n < field->Count(); n++)
    if (LookupDeviceID(n) == save->VolumeID()) {
      chosen = n;
      break;
    }
  field->SetValue(chosen);
  Refresh();
}

// Works like OpenWriteCursor, except that on a SCSI disk with a USER folder it starts inside
// userFolder there, creating it if need be.
MoDirExplorer* SaveToDialog::OpenSaveCursor(char const* userFolder, int* result) {
  Prefs* prefs = theController->Prefs();
  int const device = prefs->ArchiveDevice();
  int const platformId = prefs->BeOSDevice();
  MoDirExplorer* cursor = nullptr;
  if (FileSystem::IsNetworkDrive(device)) {
    if (!MountServer([this] { return NewServerLogin(); }, result)) return nullptr;
    cursor = theFileSystem->NetExplr(0);
    if (cursor != nullptr)
      cursor->InitExplorer("", "", cursor->BeOSdeviceID(), theFileSystem->Volume(device), 1);
  } else if (FileSystem::IsSCSI(device)) {
    if (RefuseMountedAudioDisk(device, result)) return nullptr;
    FileVolume* volume = theFileSystem->Volume(device);
    if (volume == nullptr) {
      *result = Message("NO VOLUME FOUND", nullptr, 1);
      return nullptr;
    }
    cursor = theFileSystem->SCSIExplr(device);
    char user[32];
    // Disk 2 gives "2:/USER". If that folder is missing, or the explorer cannot open it, the
    // cursor starts at the top of the disk instead.
    std::snprintf(user, sizeof user, "%X:/%s", static_cast<unsigned>(device), "USER");
    if (cursor != nullptr && theFileSystem->IsFile(user, 0) &&
        cursor->InitExplorer("\\USER", "", 0, volume, 1) == 0) {
      // A nonzero result means the folder could not be entered, so it is created and selected
      // again. A failed creation is only logged.
      if (cursor->SelectDirectory(userFolder, 2) != 0) {
        char path[FileSystem::kPathSize];
        std::snprintf(path, sizeof path, "%s\\%s", "\\USER", userFolder);
        int const rc = volume->CreateDir(path, 0, true);
        RTXDebug::Printf("Create %s dir rc %d", path, rc);
        cursor->SelectDirectory(userFolder, 2);
      }
      cursor->InitSave();
    } else if (cursor != nullptr) {
      cursor->InitExplorer("", "", 0, volume, 1);
    }
  } else if (platformId > 0) {
    cursor = theFileSystem->BootExplr(platformId);
    if (cursor != nullptr)
      cursor->InitExplorer("", "", platformId, theFileSystem->Volume(device), 1);
  }
  if (cursor == nullptr) *result = Message(" NO DISK FOUND  ", nullptr, 1);
  return cursor;
}

bool SaveToDialog::HoldsBlankDisc(int device) {
  return FileSystem::IsHostConnectedDVD(device) &&
         (theFileSystem->IsBlankCD_R(device) || theFileSystem->IsBlankCD_RW(device) ||
          theFileSystem->IsBlankDVD_R(device) || theFileSystem->IsBlankDVD_RW(device));
}

// Redirects the export to the system disk, with the same write mode 2 that Accept uses for blank
// discs, and prepares an empty folder for the images. On false, *result holds the message, while
// the mode and the prefs already name the system disk.
bool SaveToDialog::StageOnSystemDisk(int kind, int* result) {
  Prefs* prefs = theController->Prefs();
  theController->ArchiveWriteMode(2);
  prefs->ArchiveDevice(theFileSystem->GetSystemDeviceID());
  prefs->BeOSDevice(theFileSystem->GetSystemDeviceBeID());
  theController->DirtyState(4);
  MoDirExplorer* host = theFileSystem->BootExplr(theFileSystem->GetSystemDeviceBeID());
  if (host == nullptr) {
    *result = Message(" NO SYSTEM DISK ", nullptr, 1);
    return false;
  }
  char letter[8] = {}, root[FileSystem::kPathSize] = {}, system[FileSystem::kPathSize] = {};
  bool const paths = theFileSystem->GetSystemPath(letter, root, system, "Temp") == 0;
  std::string const temp = std::string(system) + "/Temp";
  // The cursor's folder paths are taken from the drive's own folder, which
  // the drive letter stands for.
  FileVolume* const volume = theFileSystem->Volume(prefs->ArchiveDevice());
  auto const* drive = dynamic_cast<Fat32Volume const*>(volume);
  // Without a host root on the volume, the root reported by GetSystemPath is used.
  std::string const top = drive != nullptr && !drive->HostRoot().empty() ? drive->HostRoot() : root;
  // The path test comes first, so the explorer is never started on a path built from a failed
  // lookup.
  if (!paths ||
      host->InitExplorer(temp.c_str(), top.c_str(), prefs->BeOSDevice(), volume, 1) != 0) {
    *result = Message("NO SYSTEM FOLDER", nullptr, 1);
    return false;
  }
  std::string const images = std::string(letter) + ":" + temp + "/Disk Images";
  // Images left from an earlier export are removed with their folder before it is made anew, so
  // they cannot mix with the new ones. With letter C and system folder /sys the path is
  // "C:/sys/Temp/Disk Images".
  if (theFileSystem->IsFile(images.c_str(), 0)) theFileSystem->RemoveDir(images.c_str(), 1, false);
  host->CreateDirectory("Disk Images", kind);
  return true;
}
