// The network link's browsing of the storage the recorder reaches: the
// drive list, one selected volume moved through folder by folder, files
// marked in the archiver's import list, and the import of them onto tracks.
// Every name the remote sends is looked up among the entries of the folder
// the explorer stands in; nothing it names is taken as a path, and an entry
// whose links lead out of the volume's own folder is not entered or read.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CDList.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "control/inc/ControllerLink.h"
#include "engine/QD6.h"
#include "file/filelib/records/CStorageDeviceData.h"
#include "file/filelib/records/ExplorerWalk.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "file/filelib/audio/CFTManager.h"
#include "iface/DVDStatus.h"
#include "iface/MIDIControl.h"
#include "iface/SonyTransport.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "netlink/NetworkLinkDisks.h"
#include "netlink/NetworkLinkResult.h"
#include "netlink/NetworkLinkRiff.h"
#include "netlink/NetworkLinkTask.h"
#include "netlink/VolumeExplorer.h"
#include "platform/kernel/Errors.h"
#include "rembus/Display.h"

namespace {

using namespace mncp;

// These are what the helpers below return and what r.Fail is given. 0 means success throughout, so
// no code here may be 0.
enum : int32_t {
  kVolumeNotFound = 48,
  kNoVolumes = 49,
  kNoExplorer = 50,
  kVolumeKindUnknown = 51,
  kVolumeRefused = 52,
  kDvdBusy = 53,
  kDvdEmpty = 54,
  kNoFloppy = 55,
  kNoVolumeSelected = 56,
  kDirectoryNotFound = 57,
  kEntryNotFound = 58,
  kDirectoryNotOpened = 59,
  kDirectoryEmpty = 60,
  kCannotSelect = 61,
  kCannotDeselect = 62,
  kSelectModeInvalid = 63,
  kImportModeInvalid = 64,
  kImportDestinationInvalid = 65,
  kArchiverFailed = 68,
};

constexpr unsigned long kMaxName = 256;
constexpr int kFloppyVolume = 10;
// The climb to the top of a volume ends at the mount folder; the bound
// only guards against a file system that never says so.
constexpr int kMaxClimb = 64;
constexpr unsigned kEntryNotFoundStatus = 0x80006003u;
constexpr unsigned kBadValueStatus = 0x80000005u;

// Null without an archiver and also when the one installed is of another class, so callers test
// the result before use.
ArchiverTask* ImportTask() { return dynamic_cast<ArchiverTask*>(theArchiver); }

// Audio format 2 gives 24 bits; other formats, or no song at all, give 16.
int SongBits() {
  Song* const song = theController != nullptr ? theController->Song() : nullptr;
  return song != nullptr && song->AudioFormat() == 2 ? 24 : 16;
}

int SongRate() {
  Song* const song = theController != nullptr ? theController->Song() : nullptr;
  return song != nullptr ? static_cast<int>(song->SampleRate()) : 48000;
}

// A name of a counted field: up to its first NUL.
std::string Normalised(std::string name) {
  // The sender may pad its field with NULs. Cutting here lets the name compare equal to an
  // explorer's C string; a field that starts with a NUL becomes an empty name.
  size_t const nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  return name;
}

// A counted name of 1 to kMaxName bytes that the packet holds whole, cut
// at its first NUL; false with the command failed otherwise.
bool ReadCountedName(NetworkLinkPacket* packet, NetworkLinkResult& r, char const* missing,
                     std::string* name) {
  // The range is tested before the bytes left, so the cast to int below cannot turn a huge length
  // negative. A length of 300 fails with kStringSize, while a length of 10 with 4 bytes left fails
  // with kFieldMissing.
  unsigned long const length = packet->GetData32();
  if (length < 1 || length > kMaxName) {
    Printf("MNC COMMAND ERROR: Invalid file name size, expecting 1-%lu but received %lu", kMaxName,
           length);
    r.Fail(kStringSize);
    return false;
  }
  if (Remaining(packet) < static_cast<int>(length)) {
    Printf("MNC COMMAND ERROR: %s", missing);
    r.Fail(kFieldMissing);
    return false;
  }
  *name = Normalised(ReadBytes(packet, length));
  return true;
}

// The host walk's entry of the current folder, its links resolved, lies
// below the volume's mount folder. The volume walk of a recorder disk has
// no links and always answers true.
bool InsideVolume(MoDirExplorer* node, char const* name) {
  if (node == nullptr) return false;
  // The unsigned comparison makes a negative device id a large number, so such a volume does not
  // slip through here but goes on to the path test.
  if (static_cast<unsigned>(node->DeviceID()) < static_cast<unsigned>(FileSystem::kNumSCSI))
    return true;
  char* current = nullptr;
  char* mount = nullptr;
  if (node->GetCurrentDirPath(current) != 0 || current == nullptr) return false;
  std::string const entry = std::string(current) + "/" + name;
  if (node->GetMountDirPath(mount) != 0 || mount == nullptr) return false;
  std::string const top = RiffSafePath(mount);
  std::string const inside = RiffSafePath(entry);
  if (top.empty() || inside.empty()) return false;
  // With the root as mount folder every absolute path lies inside. The test below would refuse
  // "/data", because it looks for a slash at index 1 and finds the "d".
  if (top == "/") return true;
  // A plain prefix is not enough, as the character after it must be a slash. With top "/mnt/a",
  // "/mnt/a/x" has its slash at index 6 and passes, while "/mnt/ab" has a "b" there and is
  // refused.
  return inside == top || (inside.size() > top.size() && inside.compare(0, top.size(), top) == 0 &&
                           inside[top.size()] == '/');
}

// The archiver reads the files it imports from the folder the explorer
// stands in, as its own archive folder.
void PointArchiverAtFolder(ArchiverTask* task, MoDirExplorer* node) {
  if (task == nullptr || node == nullptr) return;
  char* path = nullptr;
  int const id = node->DeviceID();
  // A host volume is given to the archiver by its full path, the recorder's disks and the network
  // drive by the path within the volume. If the explorer has no path to give, the archive folder
  // is set empty.
  bool const host = !FileSystem::IsSCSI(id) && !FileSystem::IsNetworkDrive(id);
  int const got = host ? node->GetCurrentDirPath(path) : node->GetCurrentRelativeDirPath(path);
  task->ArchiveFolderPath(got == 0 && path != nullptr ? path : "");
}

}  // namespace

// ---- the drives -------------------------------------------------------------------------

void NetworkLinkTask::ShowDVDStatus() {
  // One copy is compared throughout, so a status that changes meanwhile cannot print a mix of two
  // states.
  int32_t const s = DVD_status;
  if (s == static_cast<int32_t>(B_DEV_DOOR_OPEN))
    Printf("DVD status: door open");
  else if (s == static_cast<int32_t>(B_DEV_NOT_READY))
    Printf("DVD status: loading");
  else if (s == static_cast<int32_t>(B_DEV_NO_MEDIA))
    Printf("DVD status: no media");
  else if (s == static_cast<int32_t>(B_DEV_MEDIA_CHANGED))
    Printf("DVD status: media changed");
  else
    Printf("DVD status: %d", static_cast<int>(s));
}

int NetworkLinkTask::ScanVolumes() {
  // A negative status means the drive is still opening, loading or without a usable disc. The scan
  // waits for that to pass, looking once a second, and each command that calls PrepareVolume waits
  // here with it.
  while (DVD_status < 0) {
    ShowDVDStatus();
    RTXTask::Sleep(RTXTask::kTicksPerSecond);
  }
  if (theController != nullptr) theController->Stop();
  // Every command on a volume scans again, so the flag keeps recovery from being suspended a
  // second time. ResumeRecovery clears it and resumes once.
  if (MORVU_useCFTFlag != 0 && theRecoveryManager != nullptr && !recoverySuspended) {
    theRecoveryManager->Suspend(false);
    recoverySuspended = true;
  }
  if (theFileSystem == nullptr) return 0;
  if (FileVolume* floppy = theFileSystem->Volume(kFloppyVolume)) {
    floppy->Unmount(1);
    floppy->Mount(0);
  }
  // The list is emptied and filled anew, so a pointer from FindDevice must not be kept across a
  // call of ScanVolumes.
  theFileSystem->DeleteDevices(devices);
  ::Prefs* const prefs = theController != nullptr ? theController->Prefs() : nullptr;
  theFileSystem->ScanDevices(devices, true, true, true, false, true, true, false, 1,
                             prefs != nullptr ? prefs->NetworkServerConfiguredFlag() : 0,
                             prefs != nullptr ? prefs->NetworkServerShare() : "");
  for (CStorageDeviceData* d = devices.peekHead(); d != nullptr; d = devices.next(d))
    Printf("NLNK: volume %d device %d '%s' '%s' '%s'", d->VolumeID(), d->DeviceID(), d->Letter(),
           d->Name(), d->Label());
  return 0;
}

int NetworkLinkTask::CountDevices() {
  int n = 0;
  for (CStorageDeviceData* d = devices.peekHead(); d != nullptr; d = devices.next(d)) ++n;
  return n;
}

// The entry belongs to the device list and lasts until the next scan. Null means the volume is no
// longer there, or was not found in the first place.
CStorageDeviceData* NetworkLinkTask::FindDevice(int volumeID) {
  for (CStorageDeviceData* d = devices.peekHead(); d != nullptr; d = devices.next(d))
    if (d->VolumeID() == volumeID) return d;
  return nullptr;
}

int NetworkLinkTask::CheckAndLockDisk(int volumeID, int deviceID) {
  if (FileSystem::IsHostConnectedDVD(volumeID)) {
    // Stricter than the wait in ScanVolumes, which ends as soon as the status is not negative: a
    // positive status gets past that loop but is refused here as busy.
    if (DVD_status != 0) {
      Printf("MNC COMMAND ERROR: DVD is busy with status %d", static_cast<int>(DVD_status));
      return kDvdBusy;
    }
    if (theFileSystem != nullptr && theFileSystem->IsEmpty(volumeID)) {
      Printf("MNC COMMAND ERROR: DVD drive is empty");
      return kDvdEmpty;
    }
  }
  // A volume without a host device (the recorder's disks, the network
  // drive) leaves the archiver's host device as it is, so only its id
  // tells; pointing the archiver again would put the explorer back at the
  // top on every command.
  if (theArchiver != nullptr && (theArchiver->Device() != volumeID ||
                                 (deviceID > 0 && theArchiver->BeOSDevice() != deviceID))) {
    // Reached only when the archiver has to be pointed at the floppy. A device id of 0 means the
    // scan found no disk behind it, so the archiver is left as it was.
    if (volumeID == kFloppyVolume && deviceID == 0) {
      Printf("MNC COMMAND ERROR: No floppy disk found in floppy drive");
      return kNoFloppy;
    }
    theArchiver->ResetDevice();
    // The host device first: choosing the device identifies it at once.
    if (deviceID > 0) theArchiver->BeOSDevice(deviceID);
    theArchiver->Device(volumeID);
    theArchiver->Reset();
  }
  // Only a SCSI disk that is present is locked. Other volumes return 0 with nothing locked, and
  // callers may still call the unlock, which makes the same test.
  int const scsi = FileSystem::UseSCSI(volumeID);
  if (FileSystem::IsSCSI(scsi) && SCSI::Device(static_cast<unsigned>(scsi)) != nullptr)
    SCSI::LockDisk(static_cast<unsigned>(scsi), nullptr, 0);
  return 0;
}

void NetworkLinkTask::ResumeRecovery() {
  // Makes a second call harmless. BrowseCommand relies on that, as it resumes after commands whose
  // unlock has already done so.
  if (!recoverySuspended) return;
  recoverySuspended = false;
  if (theRecoveryManager != nullptr) theRecoveryManager->Resume(true);
}

int NetworkLinkTask::UnlockDiskAndRestoreSystemState(int volumeID) {
  // Recovery is resumed for every kind of volume, before the test for SCSI, because ScanVolumes
  // suspends it for every kind too.
  ResumeRecovery();
  int const scsi = FileSystem::UseSCSI(volumeID);
  if (FileSystem::IsSCSI(scsi) && SCSI::Device(static_cast<unsigned>(scsi)) != nullptr)
    SCSI::UnlockDisk(static_cast<unsigned>(scsi), -1);
  return 0;
}

// ---- the selected volume ----------------------------------------------------------------

void NetworkLinkTask::ClimbToTop() {
  MoDirExplorer* const node = explorer != nullptr ? explorer->Node() : nullptr;
  if (node == nullptr) return;
  for (int i = 0; i < kMaxClimb && !node->IsMountDir(); ++i) {
    // The two status values have their top bit set, so the comparison is made unsigned. They mean
    // there is nothing further up; another status lets the climb go on until the mount folder or
    // the bound is reached.
    unsigned const status = static_cast<unsigned>(node->OpenParentDirectory());
    if (status == kEntryNotFoundStatus || status == kBadValueStatus) break;
  }
}

int NetworkLinkTask::BuildVFileList() {
  MoDirExplorer* const node = explorer != nullptr ? explorer->Node() : nullptr;
  if (node == nullptr) {
    Printf("MNC COMMAND ERROR: No explorer defined!");
    return kNoExplorer;
  }
  // The explorer has one selection, which the walk moves and other tasks use as well. Without the
  // lock another walk could shift it between reading a name and asking whether that entry is a
  // folder.
  RTXSemaphoreBlock walk(explorerwalk::WalkLock(node));
  if (node->SelectFirstFile(MoDirExplorer::kAnyKind) != 0) return kDirectoryEmpty;
  do {
    char* name = nullptr;
    node->GetSelectionName(name);
    // In this loop continue jumps to the condition at the bottom, so a skipped entry still moves
    // the selection on.
    if (name == nullptr || name[0] == 0 || std::strcmp(name, ".") == 0) continue;
    // Kind 2 marks a folder and 1 a file. The length is capped at the text size of an entry, so a
    // longer name goes in cut. Entries are appended; the caller clears the list first.
    AddEntry(&fileList, name, strnlen(name, TextEntry::kTextSize), node->IsDirectory() ? 2 : 1);
  } while (node->SelectNextFile(MoDirExplorer::kAnyKind, false) == 0);
  return 0;
}

// On success the folder found stays the explorer's selection, which OpenCurrentDirectory then
// enters; the name "." returns 0 without moving it. The name is matched exactly, so upper and
// lower case differ.
int NetworkLinkTask::SelectDirectoryByName(char const* name) {
  MoDirExplorer* const node = explorer != nullptr ? explorer->Node() : nullptr;
  if (node == nullptr) return kNoExplorer;
  if (std::strcmp(name, ".") == 0) return 0;
  RTXSemaphoreBlock walk(explorerwalk::WalkLock(node));
  if (node->SelectFirstFile(MoDirExplorer::kFolderKind) != 0) return kDirectoryEmpty;
  do {
    char* selected = nullptr;
    node->GetSelectionName(selected);
    if (selected != nullptr && std::strcmp(selected, name) == 0) return 0;
  } while (node->SelectNextFile(MoDirExplorer::kFolderKind, false) == 0);
  return kEntryNotFound;
}

// Leaves the folder a host explorer stands in and enters it again, so its entries are read anew.
// Other kinds of volume return 0 untouched. The name NoteDirectory stored tells which folder that
// is.
int NetworkLinkTask::ReloadCurrentDirectory() {
  if (explorer == nullptr) return kNoExplorer;
  MoDirExplorer* const node = explorer->Node();
  if (explorer->GetVolumeType() != VolumeExplorer::kHostVolume || node == nullptr) return 0;
  char* path = nullptr;
  if (node->GetCurrentDirPath(path) != 0 || path == nullptr || path[0] == 0) return 0;
  std::string const remembered = explorer->CurrentDirName();
  if (remembered.empty()) return 0;
  char* dirName = nullptr;
  char* selection = nullptr;
  node->GetCurrentDirName(dirName);
  std::string const current = dirName != nullptr ? dirName : "";
  node->GetSelectionName(selection);
  std::string const selected = selection != nullptr ? selection : "";
  // Standing in "Takes" with "Takes" remembered, the explorer steps up, selects "Takes" by name
  // and opens it below. If "Takes" is already the selection, it has only to be opened. Anything
  // else is logged and left alone, still with 0.
  if (current == remembered) {
    node->OpenParentDirectory();
    int const status = SelectDirectoryByName(remembered.c_str());
    if (status != 0) return status;
  } else if (selected != remembered) {
    Printf("NLNK: directory '%s' is neither current '%s' nor selected '%s'", remembered.c_str(),
           current.c_str(), selected.c_str());
    return 0;
  }
  // "." counts as already open, so nothing is entered and just the first entry is selected.
  bool opened = remembered == ".";
  if (!opened) {
    // The test for the volume comes first and ends the condition, so a folder whose links lead
    // outside is not opened at all.
    if (!InsideVolume(node, remembered.c_str()) || node->OpenCurrentDirectory() != 0)
      Printf("NLNK: could not open directory '%s'", remembered.c_str());
    else
      opened = true;
  }
  if (opened && node->SelectFirstFile(MoDirExplorer::kAnyKind) != 0)
    Printf("NLNK: directory '%s' is empty", remembered.c_str());
  return 0;
}

int NetworkLinkTask::SelectFile(int mode, char const* name, int* track) {
  *track = -1;
  MoDirExplorer* const node = explorer != nullptr ? explorer->Node() : nullptr;
  if (node == nullptr) return kNoExplorer;
  bool found = false;
  {
    // The archiver's calls below stay outside the lock: they may wait for
    // its task, which takes the lock too.
    RTXSemaphoreBlock walk(explorerwalk::WalkLock(node));
    // Only files are walked, so a folder of the given name is not found. The walk ends on the
    // wanted file or after the last one.
    if (node->SelectFirstFile(MoDirExplorer::kFileKind) != 0) return kDirectoryEmpty;
    do {
      char* selected = nullptr;
      node->GetSelectionName(selected);
      found = selected != nullptr && std::strcmp(selected, name) == 0;
    } while (!found && node->SelectNextFile(MoDirExplorer::kFileKind, false) == 0);
  }
  // A file outside the volume gets the same code as one that is missing, for selecting and
  // deselecting alike.
  if (!found || !InsideVolume(node, name)) return kEntryNotFound;
  ArchiverTask* const task = ImportTask();
  // The archiver's calls take a char pointer that is not const, so they get a copy they may write
  // to.
  std::string copy = name;
  if (mode == 0) {
    if (task == nullptr) {
      Printf("MNC COMMAND ERROR: Unable to deselect given file '%s'", name);
      return kCannotDeselect;
    }
    // DelFile answers how many it removed.
    if (task->LookupFile(copy.data(), nullptr, nullptr) != nullptr &&
        task->DelFile(copy.data(), 0) == 0) {
      Printf("MNC COMMAND ERROR: Unable to deselect given file '%s'", name);
      return kCannotDeselect;
    }
    // Deselecting a file that was not marked also counts as success, since the result is what was
    // asked for.
    return 0;
  }
  if (mode == 1) {
    if (task == nullptr) {
      Printf("MNC COMMAND ERROR: Unable to select file '%s' ErrorCode = %04xH [%s]", name, 0u,
             "no archiver");
      return kCannotSelect;
    }
    // A file already marked is not added twice: the command succeeds and the track stays -1.
    if (task->LookupFile(copy.data(), nullptr, nullptr) != nullptr) return 0;
    // AddFile gets a bare name, so the archiver must first be pointed at the folder that name
    // belongs to.
    PointArchiverAtFolder(task, node);
    int const status = task->AddFile(copy.data(), track, SongRate(), SongBits(), 0);
    if (status != 0) {
      Printf("MNC COMMAND ERROR: Unable to select file '%s' ErrorCode = %04xH [%s]", name,
             static_cast<unsigned>(status), ErrorText(status));
      *track = -1;
      return kCannotSelect;
    }
    return 0;
  }
  // The mode is tested after the lookup, so a mode of 2 with an unknown name answers
  // kEntryNotFound, and with a known one kSelectModeInvalid.
  Printf("MNC COMMAND ERROR: The given file selection mode '%d' is invalid", mode);
  return kSelectModeInvalid;
}

// The steps every command on the selected volume takes first; 0 and the
// disk locked, or the code that ends the command (the disk then locked
// only when the lock itself did not fail).
int NetworkLinkTask::PrepareVolume(char const* name, bool* locked) {
  *locked = false;
  if (explorer == nullptr) {
    Printf(
        "MNC COMMAND ERROR: Must select a volume using the MNC SELECT_VOLUME command before "
        "being able to list its contents (%s)",
        name);
    return kNoVolumeSelected;
  }
  // Drives can come and go between two commands, so the selected volume is looked up in a fresh
  // scan and not taken for granted.
  ScanVolumes();
  if (CountDevices() == 0) return kNoVolumes;
  CStorageDeviceData const* device = FindDevice(explorer->CurrentVolumeID());
  if (device == nullptr) {
    Printf(
        "MNC COMMAND ERROR: A volume with given volume ID %d not found, is the drive empty? (%s)",
        explorer->CurrentVolumeID(), name);
    return kVolumeNotFound;
  }
  int const status = CheckAndLockDisk(explorer->CurrentVolumeID(), explorer->DeviceID());
  if (status != 0) return status;
  *locked = true;
  if (explorer->GetVolumeType() == VolumeExplorer::kHostVolume) {
    explorer->Initialize();
    // The result is not used: a folder that has vanished meanwhile does not fail the command here,
    // and the command's own lookup reports what it cannot find.
    ReloadCurrentDirectory();
  }
  return 0;
}

// Stores where the explorer stands now. ReloadCurrentDirectory goes by the name kept here, so this
// must follow each deliberate move, or the next command would look for the old folder.
void NetworkLinkTask::NoteDirectory() {
  MoDirExplorer* const node = explorer != nullptr ? explorer->Node() : nullptr;
  if (node == nullptr) return;
  explorer->HasDirectoriesFlag(node->CountFiles(MoDirExplorer::kFolderKind));
  char* dirName = nullptr;
  node->GetCurrentDirName(dirName);
  explorer->CurrentDirName(dirName != nullptr ? dirName : "");
  char* path = nullptr;
  node->GetCurrentDirPath(path);
  explorer->CurrentPath(path != nullptr ? path : "");
}

void NetworkLinkTask::SelectVolume(NetworkLinkPacket* packet, Result& r) {
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No volume ID given (SELECT_VOLUME)");
    r.Fail(kFieldMissing);
    return;
  }
  int const volumeID = static_cast<int>(packet->GetData32());
  ScanVolumes();
  if (CountDevices() == 0) {
    Printf("MNC COMMAND ERROR: No currently available volumes on this system (SELECT_VOLUME)");
    r.Fail(kNoVolumes);
    return;
  }
  CStorageDeviceData const* device = FindDevice(volumeID);
  if (device == nullptr) {
    Printf("MNC COMMAND ERROR: A volume with given volume ID %d not found (SELECT_VOLUME)",
           volumeID);
    r.Fail(kVolumeNotFound);
    return;
  }
  int const deviceID = device->DeviceID();
  // A code other than 0 means no lock was taken, so returning here without unlocking is right.
  // From this point on every path runs down to the unlock at the end.
  r.code = CheckAndLockDisk(volumeID, deviceID);
  if (r.code != 0) return;
  std::string const letter = device->Letter() != nullptr ? device->Letter() : "";
  std::string const description = device->Name() != nullptr ? device->Name() : "";
  // The old explorer is released before the new one is built. If the new one fails there is no
  // explorer left, and later commands answer kNoVolumeSelected until a volume is selected again.
  auto make = [&](MoDirExplorer* node, unsigned type) {
    explorer.reset();
    explorer = std::make_unique<VolumeExplorer>(node, letter.c_str(), description.c_str(), volumeID,
                                                deviceID, type, false, true);
    if (node == nullptr || explorer->Error() != 0) {
      explorer.reset();
      r.Fail(kNoExplorer);
    }
  };
  if (FileSystem::IsNetworkDrive(volumeID)) {
    int mounted;
    {
      // The inner braces end the mounting notice as soon as the mount returns, before an explorer
      // is made.
      ControllerBusyBlock busy("    MOUNTING    ");
      mounted = theFileSystem->MountNetVolume(0);
    }
    if (mounted != 0) {
      Printf(
          "MNC_COMMAND_ERROR: SELECT_VOLUME: Unable to mount network drive, authentication "
          "required.");
      r.Fail(kVolumeRefused);
    } else {
      make(theFileSystem->NetExplr(0), VolumeExplorer::kNetworkVolume);
    }
  } else if (FileSystem::IsSCSI(volumeID)) {
    // Refused before make is called, as is a network drive that would not mount, so the explorer
    // of the volume selected before stays in place.
    if (description.find("RUVAVO") != std::string::npos) {
      Printf("SELECT_VOLUME: Browsing of UDF-formatted drives is not allowed");
      r.Fail(kVolumeRefused);
    } else {
      make(theFileSystem->SCSIExplr(volumeID), VolumeExplorer::kRecorderDisk);
    }
  } else if (deviceID > 0) {
    make(theFileSystem->BootExplr(deviceID), VolumeExplorer::kHostVolume);
  } else {
    Printf(
        "MNC COMMAND ERROR: Unable to determine the type of the requested volume (SELECT_VOLUME)");
    r.Fail(kVolumeKindUnknown);
  }
  if (r.code == 0) {
    // A device's explorer may stand in any folder from earlier use. Browsing begins at the top,
    // and that place is noted at once for the next command's reload.
    ClimbToTop();
    NoteDirectory();
  }
  // Also runs when the volume was refused above, because its disk has been locked by then.
  UnlockDiskAndRestoreSystemState(volumeID);
}

void NetworkLinkTask::ChangeDirectory(NetworkLinkPacket* packet, Result& r) {
  fileList.clear();
  // A packet without a name means the top of the volume.
  std::string target = "/";
  if (packet->MoreBytes() &&
      !ReadCountedName(packet, r, "No directory name given (CHDIR_VOLUME)", &target))
    return;
  bool locked = false;
  r.code = PrepareVolume("CHDIR_VOLUME", &locked);
  if (!locked) return;
  MoDirExplorer* const node = explorer->Node();
  {
    // The folder looked up and then entered, and what is noted of it, are one
    // step: another task's restore or move of a recorder disk's explorer in
    // between left the named folder unopened.
    RTXSemaphoreBlock walk(explorerwalk::WalkLock(node));
    if (r.code == 0 && node != nullptr) {
      char* at = nullptr;
      node->GetCurrentDirPath(at);
      std::string const here = at != nullptr ? at : "";
      if (target == "..") {
        // Going up from the top is logged but not failed: the remote gets success and the explorer
        // stays where it is.
        if (node->IsMountDir())
          Printf("No more levels, already at root directory (CHDIR_VOLUME)");
        else
          node->OpenParentDirectory();
      } else if (target == "/") {
        ClimbToTop();
      } else if (target != ".") {
        // This takes the walk lock again while the block above holds it, so the lock has to let
        // its holder in a second time.
        int const found = SelectDirectoryByName(target.c_str());
        if (found != 0) {
          Printf(
              "MNC COMMAND ERROR: The given directory '%s' was not found in the current path '%s' "
              "(CHDIR_VOLUME)",
              target.c_str(), here.c_str());
          r.Fail(kDirectoryNotFound);
        } else if (!InsideVolume(node, target.c_str()) || node->OpenCurrentDirectory() != 0) {
          // A folder whose link leads out of the volume is not entered.
          node->SelectRootDirectory();
          Printf(
              "MNC COMMAND ERROR: The given directory '%s' could not be opened from current path "
              "'%s' (CHDIR_VOLUME)",
              target.c_str(), here.c_str());
          r.Fail(kDirectoryNotOpened);
        } else {
          // Puts the selection on the new folder's first entry; an empty folder is no error, as
          // its result is not looked at.
          node->SelectFirstFile(MoDirExplorer::kAnyKind);
        }
      }
    }
    // Noted after a failure as well, so the remembered name matches where the explorer really
    // stands.
    NoteDirectory();
  }
  explorer->UpdateSelections();
  UnlockDiskAndRestoreSystemState(explorer->CurrentVolumeID());
}

// True means the command was dealt with here, even if it failed and r says so. False leaves it to
// the caller, either because the number is not one of these or because no disk handler is
// available.
bool NetworkLinkTask::BrowseCommand(NetworkLinkPacket* packet, Result& r) {
  unsigned long const command = packet->Command();
  // The test relies on the browsing commands being numbered without a gap of other commands
  // between kScanVolumes and kFileImport; a stranger in that range would end in the default of
  // BrowseVolumes and do nothing.
  if (command >= kScanVolumes && command <= kFileImport) {
    BrowseVolumes(packet, r);
    // Crash recovery runs again after every browsing command, also one
    // refused before its disk was locked; only a started import keeps it
    // off until the import has ended.
    if (command != kFileImport || archiverCommand == -1) ResumeRecovery();
    return true;
  }
  switch (command) {
    case kMountDisk:
    case kUnmountDisk: {
      NetworkLinkDisks& disks = NetworkLinkDisks::Get();
      if (!disks.Available()) return false;
      int const result = command == kMountDisk ? disks.Mount() : disks.Unmount();
      r.error = result != 0 ? 1 : 0;
      return true;
    }
    case kShutdown: {
      NetworkLinkDisks& disks = NetworkLinkDisks::Get();
      if (!disks.Available()) return false;
      // The acknowledgement or the answer goes before the unit stops.
      if ((packet->Flags() & (kFlagAck | kFlagReturnData)) != 0) {
        if ((packet->Flags() & kFlagReturnData) != 0) {
          NetworkLinkPacket* reply = ReplyPacket(*packet, r);
          reply->SetData32(4);
          reply->SetData32(0);
          SendReturnData(reply);
        } else {
          SendAck(command, packet->PeerAddress(), packet->PeerPort());
        }
        // With both flags cleared, the caller does not answer the same command a second time.
        packet->Flags(static_cast<unsigned char>(packet->Flags() & ~(kFlagAck | kFlagReturnData)));
      }
      disks.Shutdown();
      return true;
    }
    default: return false;
  }
}

void NetworkLinkTask::BrowseVolumes(NetworkLinkPacket* packet, Result& r) {
  switch (packet->Command()) {
    case kScanVolumes: {
      ControllerBusyBlock busy(" SCANNING ");
      r.type = 4;
      r.code = ScanVolumes();
      return;
    }
    case kSelectVolume: {
      ControllerBusyBlock busy("    WORKING     ");
      SelectVolume(packet, r);
      return;
    }
    case kListVolume: {
      ControllerBusyBlock busy("    WORKING     ");
      r.type = 5;
      // Cleared before anything can fail, so a refused listing leaves no entries of an earlier
      // folder behind.
      fileList.clear();
      bool locked = false;
      r.code = PrepareVolume("LIST_VOLUME", &locked);
      if (r.code == 0) {
        int const built = BuildVFileList();
        if (built != 0) {
          Printf("MNC COMMAND ERROR: Couldn't build file list (%s)", "LIST_VOLUME");
          r.Fail(built);
        } else {
          // Building the list has walked the selection to the last entry. On a host volume this
          // brings it back to the first, and the selections are then updated from there.
          ReloadCurrentDirectory();
          explorer->UpdateSelections();
        }
      }
      r.context = explorer != nullptr ? explorer->CurrentVolumeID() : -1;
      // The lock is taken only with an explorer present, so the pointer is good here. A listing
      // that failed after the lock, as for an empty folder, unlocks too.
      if (locked) UnlockDiskAndRestoreSystemState(explorer->CurrentVolumeID());
      return;
    }
    case kChdirVolume: {
      ControllerBusyBlock busy("    WORKING     ");
      ChangeDirectory(packet, r);
      return;
    }
    case kSelectFile: {
      ControllerBusyBlock busy("    WORKING     ");
      r.type = 2;
      // Stays -1 unless a file is newly marked and the archiver gives it a track.
      r.second = -1;
      if (!packet->MoreBytes()) {
        Printf("MNC COMMAND ERROR: No selection mode given (0 = deselect, 1 = select)");
        r.Fail(kFieldMissing);
        return;
      }
      int const mode = packet->GetData8();
      // The mode takes one byte and the name's length the next four. They are checked here because
      // ReadCountedName reads the length before it tests what is left.
      if (Remaining(packet) < 4) {
        Printf("MNC COMMAND ERROR: No file name given (SELECT_FILE)");
        r.Fail(kFieldMissing);
        return;
      }
      std::string name;
      if (!ReadCountedName(packet, r, "No file name given (SELECT_FILE)", &name)) return;
      bool locked = false;
      r.code = PrepareVolume("SELECT_FILE", &locked);
      if (r.code == 0) {
        int track = -1;
        int const status = SelectFile(mode, name.c_str(), &track);
        if (status != 0) {
          Printf("MNC COMMAND ERROR: Couldn't (de)select file");
          r.Fail(status);
        } else {
          r.second = track;
        }
        ReloadCurrentDirectory();
        explorer->UpdateSelections();
      }
      if (locked) UnlockDiskAndRestoreSystemState(explorer->CurrentVolumeID());
      return;
    }
    case kFileImport: FileImport(packet, r); return;
    default: return;
  }
}

// ---- the import -------------------------------------------------------------------------

void NetworkLinkTask::FileImport(NetworkLinkPacket* packet, Result& r) {
  ControllerBusyBlock busy("    WORKING     ");
  if (explorer == nullptr) {
    Printf(
        "MNC COMMAND ERROR: Must select a volume using the MNC SELECT_VOLUME command before "
        "being able to list its contents (%s)",
        "FILE_IMPORT");
    r.Fail(kNoVolumeSelected);
    return;
  }
  if (Remaining(packet) < 4) {
    Printf("MNC COMMAND ERROR: No import mode given (FILE_IMPORT)");
    r.Fail(kFieldMissing);
    return;
  }
  unsigned long const mode = packet->GetData32();
  // Mode 0 marks the files of the current folder itself; mode 1 imports what SELECT_FILE has
  // marked before.
  if (mode > 1) {
    Printf("MNC COMMAND ERROR: The given import mode %lu is invalid (%s)", mode, "FILE_IMPORT");
    r.Fail(kImportModeInvalid);
    return;
  }
  if (Remaining(packet) < 4) {
    Printf("MNC COMMAND ERROR: No import destination given (FILE_IMPORT)");
    r.Fail(kFieldMissing);
    return;
  }
  unsigned long const destination = packet->GetData32();
  if (destination > 1) {
    Printf("MNC COMMAND ERROR: The given import destination %lu is invalid (%s)", destination,
           "FILE_IMPORT");
    r.Fail(kImportDestinationInvalid);
    return;
  }
  ArchiverTask* const task = ImportTask();
  Controller* const c = theController;
  // Tested before PrepareVolume, so there is no lock to give back on this path.
  if (task == nullptr || c == nullptr) {
    r.Fail(kUnknownCommand, true);
    return;
  }
  bool locked = false;
  r.code = PrepareVolume("FILE_IMPORT", &locked);
  if (r.code != 0) {
    if (locked) UnlockDiskAndRestoreSystemState(explorer->CurrentVolumeID());
    return;
  }
  MoDirExplorer* const node = explorer->Node();
  // Kept in the preferences because the import ends on a later tick, where SuperviseArchiver reads
  // it to choose between project and clip.
  c->Prefs()->ImportDestination(static_cast<int>(destination));
  c->DirtyState(4);
  char const* title = "IMPORT TO PROJ";
  if (destination == 1) {
    // Opens an edit for the clip. SuperviseArchiver closes it with PostEdit when the import has
    // ended and undoes it after an error.
    c->PreEdit(10);
    title = "IMPORT TO CLIP";
  }
  int const rate = SongRate();
  int const bits = SongBits();
  PointArchiverAtFolder(task, node);
  if (mode == 0 && node != nullptr) {
    // The folder's files are walked as one step; the archiver checks and
    // marks them afterwards, outside the walk's lock: a mark waits for the
    // controller's task, which may be waiting for the lock.
    std::vector<std::string> const files = explorerwalk::Names(node, MoDirExplorer::kFileKind);
    if (files.empty()) {
      r.error = kDirectoryEmpty;
    } else {
      int const first = c->MorvuLinkFlag() != 0 ? ControllerLink::Get().FirstTrack() : 0;
      int const per = c->PhysicalTracksPerLogicalTrack(rate);
      // The first pass places files whose names give a track number; the second adds the rest
      // without a wish. In this order a numbered file gets its track before an unnumbered one can
      // be put there.
      for (int pass = 1; pass <= 2; ++pass) {
        for (std::string name : files) {
          if (!InsideVolume(node, name.c_str())) {
            Printf("NLNK: %s leads out of the volume, not imported", name.c_str());
            continue;
          }
          int track = -1;
          if (pass == 1) {
            // A leading T or t and two digits are needed. The size is tested before the digits are
            // read, so a name such as "T1" drops out safely and waits for the second pass.
            if ((name[0] != 'T' && name[0] != 't') || name.size() < 3 || name[1] < '0' ||
                name[1] > '9' || name[2] < '0' || name[2] > '9')
              continue;
            // "T05.wav" gives 0 * 10 + 5 - 1 = 4 when first is 0. With two physical tracks per
            // logical one, physical track 8 must then exist and be installed. "T00" gives -1 and
            // is left to the second pass.
            track = (name[1] - '0') * 10 + (name[2] - '0') - 1 - first;
            if (track < 0 || theQD6 == nullptr || track * per >= theQD6->NumTracks() ||
                !theQD6->InstalledStorageTracksMask().Track(track * per))
              continue;
          } else if (task->LookupFile(name.data(), nullptr, nullptr) != nullptr) {
            continue;
          }
          // A refusal of one file does not stop the others. A numbered file not marked in the
          // first pass comes up again in the second, then with track -1.
          task->AddFile(name.data(), &track, rate, bits, 0);
        }
      }
    }
  }
  // The archiver reads from the folder it is pointed at and returns the
  // explorer to this place when it is done.
  if (node != nullptr) {
    RTXSemaphoreBlock walk(explorerwalk::WalkLock(node));
    node->SelectFirstFile(MoDirExplorer::kFileKind);
    node->InitSave();
  }
  // What was recorded since the last save is saved first, as the panel's
  // import does: an unsaved project counts as empty, and the import would
  // take it over and delete its take.
  c->DirtyState(2);
  c->SaveState(0);
  {
    ControllerBusyBlock titled(title);
    // MIDI machine control and the Sony control are off while the import runs, so neither can move
    // the transport under it. Their former state is kept for the failed start below or for the end
    // in SuperviseArchiver.
    savedMMC = MIDI_MMCEnabled();
    MIDI_EnableMMC(0);
    savedSony = SonyTransceiverEnabled() ? 1 : 0;
    SonyTransceiverEnable(0);
    task->WasStartedByMNC(1);
    // The numbers of an earlier operation must not name the project a
    // failed import deletes.
    task->ProjectNumber(0);
    task->SaveProjectNumber(0);
    // Taken before the import starts, since the import may change the current project. A failed
    // import compares with it before deleting anything.
    importFromProject = c->Prefs()->CurProject();
    task->SetTargetSampleRate(rate);
    task->SetTargetBitsPerSample(bits);
    archiverStartResult = task->Import();
    c->UpdateMask(2, 0);
  }
  if (archiverStartResult != 0) {
    // Nothing started: no tick would ever answer or switch the external
    // control back on, so the command answers now.
    Printf("Import: NOT IDLE!");
    task->WasStartedByMNC(0);
    MIDI_EnableMMC(savedMMC);
    SonyTransceiverEnable(savedSony);
    r.Fail(kArchiverFailed);
    UnlockDiskAndRestoreSystemState(explorer->CurrentVolumeID());
    return;
  }
  // The packet is gone by the time the import ends, so the command and the sender's address are
  // kept for the late answer. A value other than -1 also keeps BrowseCommand from resuming
  // recovery.
  archiverCommand = static_cast<long>(packet->Command());
  archiverPeer = packet->PeerAddress();
  archiverPeerPort = packet->PeerPort();
  // -1 means no state has been seen yet, which keeps an archiver still at 0 on the first tick from
  // counting as finished.
  lastArchiverState = -1;
  // No answer goes out now; SuperviseArchiver sends it at the end. The disk likewise stays locked
  // and recovery suspended until then.
  packet->Flags(static_cast<unsigned char>(packet->Flags() & ~(kFlagAck | kFlagReturnData)));
  Printf(
      "%s: Import operation has been started, MNC will accept no further commands until the "
      "operation is complete",
      "FILE_IMPORT");
}

// The tick's watch over an archiver operation the remote started.
void NetworkLinkTask::SuperviseArchiver() {
  ArchiverTask* const task = ImportTask();
  Controller* const c = theController;
  // The flag set by FileImport marks an operation as the remote's. One started at the panel is
  // left alone.
  if (task == nullptr || c == nullptr || task->WasStartedByMNC() == 0) return;
  static char const* const kNames[] = {"BACKUP", "RESTORE", "EXPORT",
                                       "IMPORT", "DELETE",  "RECOVER"};
  int const mode = task->Mode();
  char const* const name = mode >= 0 && mode <= 5 ? kNames[mode] : "ARCHIVE";
  // One message is taken per tick, and the rest of the watch waits. An operation is therefore not
  // closed while messages remain.
  if (task->MessageCount() > 0) {
    char line1[64] = {}, line2[64] = {};
    task->GetMessage(line1, line2);
    Printf("NetworkLink: Archiver %s Message = %s %s", name, line1, line2);
    return;
  }
  int const state = task->State();
  bool finished = false;
  // An error while the archiver still works asks it to abort and returns. A later tick finds it in
  // state 0 and finishes there, so the clean-up does not run under a working archiver.
  if (task->ErrorCode() != 0) {
    if (state == 0) {
      finished = true;
    } else {
      ControllerBusyBlock busy("   CANCELLING   ");
      task->Abort();
      return;
    }
  }
  // Only a change to 0 from a state seen before counts as the end: -1 to 0 is just recorded, while
  // 3 to 0 finishes.
  if (state != lastArchiverState) {
    if (lastArchiverState != -1 && state == 0) finished = true;
    lastArchiverState = state;
  }
  // The counters divide the ticks: the first flag turns every 5 ticks and the second every 5 turns
  // of the first, so every 25 ticks. The display is rewritten only when the first one turns.
  if (--blinkCount[0] <= 0) {
    blinkCount[0] = 5;
    blinkFlag[0] = !blinkFlag[0];
    if (--blinkCount[1] <= 0) {
      blinkCount[1] = 5;
      blinkFlag[1] = !blinkFlag[1];
    }
    c->UpdateMask(2, 0);
    TapeReporter const* reporter = task->Reporter();
    unsigned long const blocks = reporter->BlockCount();
    char const* text = task->Status();
    if (blocks != 0 && state >= 3 && state <= 6) {
      if (task->RescueFlag() != 0 || task->RestoreSelection() == 2)
        text = " SIZE UNKNOWN ";
      else
        text = blinkFlag[1] && blocks > 16384 ? reporter->Status2() : reporter->Status();
    } else if (state == 10 && !blinkFlag[0]) {
      text = "";
    }
    char line[24];
    char const side = blinkFlag[0] ? '+' : ' ';
    // One sign, 14 characters and one sign make 16. The format pads a short text and cuts a long
    // one, so each write covers what the last one left.
    std::snprintf(line, sizeof line, "%c%-14.14s%c", side, text != nullptr ? text : "", side);
    if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, 1, line, 1);
  }
  if (!finished) return;

  int const error = task->ErrorCode();
  ::Prefs* const prefs = c->Prefs();
  if (mode == Archiver::kImport) {
    bool keepWaves = true;
    // The edit is closed before the error is looked at, because UndoEdit below takes back a
    // finished edit.
    if (prefs->ImportDestination() == 1) c->PostEdit();
    char empty[1] = "";
    task->DelFile(empty, 1);
    if (error != 0) {
      keepWaves = false;
      if (prefs->ImportDestination() == 1) {
        c->UndoEdit();
      } else if (task->ProjectNumber() > 0 && task->SaveProjectNumber() > 0 &&
                 task->ProjectNumber() != importFromProject) {
        // Only the project this import began is deleted, never the one the
        // recorder stood on (an empty one the import reused keeps what it
        // took in, as on the panel).
        ControllerBusyBlock busy("     WORKING    ");
        c->DeleteProject(task->ProjectNumber(), 0);
        // Goes back to the project saved before the import, which the GotoProject further down
        // then loads.
        prefs->CurProject(task->SaveProjectNumber());
      }
    }
    if (keepWaves && theQD6 != nullptr) {
      ControllerBusyBlock busy(nullptr);
      theQD6->MakeWaves(nullptr, 1);
      theQD6->GetClipBoardWaveData();
    }
  }
  {
    ControllerBusyBlock busy(nullptr);
    if (task->TapeType() == 4) {
      Printf("SCSI scan");
      SCSI::Scan();
    }
    task->Reset();
  }
  {
    ControllerBusyBlock busy("    WORKING     ");
    // An export or an import to the clip leaves the project as it is, so its waves are just
    // refreshed. Otherwise the current project is loaded, which is the new one or, after a
    // failure, the one restored above.
    if (mode == Archiver::kExport || (mode == Archiver::kImport && prefs->ImportDestination() == 1))
      c->RefreshWaves();
    else
      c->GotoProject(prefs->CurProject(), nullptr);
  }
  // Only an import has saved these two settings; after another operation the members would hold
  // old values.
  if (mode == Archiver::kImport) {
    MIDI_EnableMMC(savedMMC);
    SonyTransceiverEnable(savedSony);
  }
  char text[40];
  int code = 0;
  if (error == ERR_USER_CANCELLED) {
    Printf("Archiver: Aborted");
    // Keeps the text to 16 characters: "IMPORT CANCELLED" just fits, while "RESTORE" has 7 letters
    // and needs the shorter word. A cancelled operation still answers with code 0.
    std::snprintf(text, sizeof text, std::strlen(name) > 6 ? "%s CANCEL'D" : "%s CANCELLED", name);
  } else if (error != 0) {
    Printf("Archiver: %s failed with %04xH [%s]", name, static_cast<unsigned>(error),
           ErrorText(error));
    // Running out of memory has its own code, 30; every other error is answered as
    // kArchiverFailed, and its exact number appears only in the log.
    code = error == ERR_NO_MEMORY ? 30 : kArchiverFailed;
    if (code == 30) Printf("Archiver: %s ran out of memory", name);
    std::snprintf(text, sizeof text, "%s FAILED", name);
  } else {
    std::snprintf(text, sizeof text, "%s COMPLETE", name);
  }
  Printf("NetworkLink::Tick(): Archiver %s", text);
  // The remote's command was left unanswered when the import began, so this is a new packet with
  // its own tag. It names the command it answers and goes to the address kept then.
  auto* reply = new NetworkLinkPacket(0, kSlaveReturnData, UniqueTag());
  reply->SetData8(static_cast<unsigned char>(prefs->MorvuLinkID()));
  reply->SetData32(static_cast<unsigned long>(archiverCommand));
  reply->SetData32(1);
  reply->SetData32(4);
  reply->SetData32(static_cast<unsigned long>(code));
  reply->Peer(archiverPeer, archiverPeerPort);
  SendReturnData(reply);
  // Ends the watch: the next tick returns at once, and BrowseCommand may resume recovery again
  // after its commands.
  task->WasStartedByMNC(0);
  archiverCommand = -1;
  lastArchiverState = -1;
  if (explorer != nullptr) {
    // The archiver has used the explorer meanwhile, so a host folder is read anew before the
    // selections are updated. The lock held since the start of the import is then given back.
    ReloadCurrentDirectory();
    explorer->UpdateSelections();
    UnlockDiskAndRestoreSystemState(explorer->CurrentVolumeID());
  }
  // Covers the case without an explorer, where no unlock has run; after an unlock it does nothing.
  ResumeRecovery();
}
