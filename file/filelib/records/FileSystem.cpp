// The volume manager: maps volume ids and drive letters to volume objects.
#include "file/filelib/records/FileSystem.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "Drivers/storage/Storage.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/host/NetInterface.h"
#include "file/filelib/host/NetVolume.h"
#include "file/filelib/audio/VolumeWaveClusterData.h"
#include "file/scsi/SCSI.h"
#include "file/udf/UDFVol.h"
#include "platform/kernel/Files.h"
#include "platform/storage/Volume.h"

// The value 2 makes RouteRead and RouteWrite dump every transfer they carry out; they ignore other
// values.
int32_t FILESYS_DebugFlag = 0;
FileSystem* theFileSystem = nullptr;
CDList<CWaveClusterData> inWaveClusters[10];
CDList<CWaveClusterData> outWaveClusters[10];

// Made by Init and deleted by Quit. ResetVolume, Lock and UnLock take syncSem without testing it,
// so they may run only between those two calls.
RTXSemaphore* FileSystem::syncSem = nullptr;
RTXSemaphore* FileSystem::strtokSem = nullptr;
int32_t FileSystem::enableDiskID[kNumSCSI] = {};
std::atomic<int32_t> FileSystem::byteRatio{2};
// Zero means that no cluster size is known yet. Samples2Bytes and Bytes2Samples then convert by
// byteRatio alone, with no cluster remainder to skip.
std::atomic<uint32_t> FileSystem::bytesPerCluster{0};
// The three mirror values are read together by RouteWrite: a sector write is doubled when
// mirrorActive is set, the volume is mirrorSource and mirrorDest is not -1.
std::atomic<int32_t> FileSystem::mirrorActive{0};
std::atomic<int32_t> FileSystem::mirrorSource{-1};
std::atomic<int32_t> FileSystem::mirrorDest{-1};
int32_t FileSystem::fileSysType[kNumVolumes] = {};

namespace {

// The position in this string is the volume id: '0' to '9' are ids 0 to 9, 'A' to 'J' are 10 to 19
// and 'N' is 20. A change of order renumbers the drives for LetterToVolume and VolumeToLetter
// alike.
char const M_VolumeLetters[] = "0123456789ABCDEFGHIJN";
unsigned char const M_VolumeBIOS[FileSystem::kNumVolumes] = {
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x00,
    0x01, 0x80, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Stands in while no query is set, so isCancelling can be called without a null test.
int dummyIsCancelling() { return 0; }

void FreeRecord(FileSystem::DeviceRecord& record) {
  delete[] record.name;
  record.name = nullptr;
}

// Clears a record for reuse. The name buffer is allocated on the first reset and kept by later
// ones, so name must be null or a buffer of this size on entry. FreeRecord releases it in the
// destructor.
void ResetRecord(FileSystem::DeviceRecord& record) {
  record.volumeID = -1;
  record.beDeviceID = -1;
  if (record.name == nullptr) record.name = new char[FileSystem::kDeviceNameSize + 1];
  record.name[0] = 0;
}

}  // namespace

// ---- life cycle ------------------------------------------------------------------

void FileSystem::Init() {
  // Each object is made only when missing, so a second Init keeps the existing ones, though it
  // sets every enableDiskID flag back to 1.
  if (syncSem == nullptr) syncSem = new RTXSemaphore("fileSyncSem");
  if (strtokSem == nullptr) strtokSem = new RTXSemaphore("strtokSem");
  for (auto& flag : enableDiskID) flag = 1;
  // The pointer is assigned after the constructor has returned. Code that runs during
  // construction, such as the SCSI hooks, still finds theFileSystem null.
  if (theFileSystem == nullptr) theFileSystem = new FileSystem();
}

void FileSystem::Quit() {
  // The object goes before the semaphores, so they still exist while its destructor unmounts the
  // volumes. The pointer is cleared after the destructor has finished.
  delete theFileSystem;
  theFileSystem = nullptr;
  delete syncSem;
  syncSem = nullptr;
  delete strtokSem;
  strtokSem = nullptr;
}

// The optical drive the host may have mounted at its start belongs to the
// recorder's own SCSI access.
void FileSystem::ReleaseBootCDROM() {
  char const* const path = "/boot/cdrom";
  char shown[256];
  long length = sizeof shown;
  // The converted text serves the log lines alone; the unmount takes the original path. When the
  // conversion fails, the path is logged as it stands.
  if (ConvertFromUTF8(path, shown, &length) != B_OK) std::snprintf(shown, sizeof shown, "%s", path);
  // A host that mounted no drive there (ours never does: the recorder's
  // optical drives are its own SCSI targets) leaves nothing to release.
  BVolume mounted(dev_for_path(path));
  // When nothing is mounted on the folder, the path lies on the boot volume and both calls give
  // the same device. Without this comparison the code would go on to ask for an unmount of a plain
  // folder.
  if (mounted.InitCheck() != B_OK || mounted.Device() == dev_for_path("/boot")) return;
  platform::files::SyncAll();
  RTXTask::Sleep(kReleaseTicks);
  // Flag 0 asks for an unforced unmount: a volume still in use refuses and stays mounted, which is
  // logged and otherwise ignored.
  if (fs_unmount_volume(path, 0) == B_OK) {
    Printf("Unmounted: %s", shown);
    RTXTask::Sleep(kReleaseTicks);
  } else {
    Printf("Unable to unmount: %s", shown);
  }
}

FileSystem::FileSystem() : isCancelling(dummyIsCancelling) {
  // The slot of every id; ids 10 to 20 get their host, floppy or network
  // volume at once (their slots always hold one).
  for (int id = 0; id < kNumVolumes; ++id) {
    sysVolumes[id] = new SystemVolume(id);
    // Slots below kFloppyID get no volume here. ResetVolume gives them one once it has looked at
    // the medium.
    if (id >= kFloppyID) {
      FileVolume* volume = new Fat32Volume(id, 0);
      sysVolumes[id]->SetFileVolume(volume);
    }
  }
  // This volume sits outside the slots, so the loops over sysVolumes do not reach it; the
  // destructor has to unmount and delete it separately.
  netVolume = new ::NetVolume();
  ReleaseBootCDROM();
  UnMountDuringBootVolumes(0);
  ResetRecord(systemDevice);
  ResetRecord(floppyDevice);
  ResetRecord(dvdDevice);
  SetBWaveOriginatorInfo();
  for (int n = 0; n < kNumSCSI; ++n) scsiExplorers[n].DeviceID(n);
  for (auto& explorer : hostExplorers) explorer.DeviceID(-1);
  netExplorer.DeviceID(-1);
  netInterface = new NetInterface();
  netInterface->GetInterfaceData();
  SCSI::FileSystemHooks hooks;
  hooks.isDiskIDEnabled = &FileSystem::IsDiskIDEnabled;
  // The lambdas capture nothing and look up theFileSystem at each call. The null test covers calls
  // that come before Init has stored the pointer.
  hooks.isRewritableOptical = [](int id) {
    return theFileSystem != nullptr && (theFileSystem->IsDVD_RAM(id) || theFileSystem->IsBD_RE(id));
  };
  hooks.setVolumeReadOnly = [](int id, int flag) {
    FileVolume* volume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
    if (volume != nullptr) volume->ReadOnlyFlag(flag);
  };
  SCSI::SetFileSystemHooks(hooks);
}

FileSystem::~FileSystem() {
  // Clearing the hooks comes first, so that the SCSI layer does not call back into an object whose
  // volumes are being deleted.
  SCSI::SetFileSystemHooks({});
  delete netInterface;
  netInterface = nullptr;
  // With 0, UnmountAll does not call Update on dirty volumes. An owner that wants that step calls
  // UnmountAll with a nonzero argument before Quit.
  UnmountAll(0);
  // The network drive's mount ends with the program, and its login with it:
  // the mount tool ends, and the server it started once it serves no volume
  // (the tool lets go of its volume there just after the unmount).
  if (netVolume != nullptr && netVolume->IsMounted()) {
    UnMountNetVolume(0);
    // An answer of 1 means try again after a pause. The limit of 20 tries keeps a server that goes
    // on answering 1 from holding up the shutdown for good.
    for (int tries = 0; tries < 20 && RTXSystem::NetQuitServerCommand() == 1; ++tries)
      RTXTask::Sleepus(100000);
  }
  FreeRecord(systemDevice);
  FreeRecord(floppyDevice);
  FreeRecord(dvdDevice);
  // The volumes of the slots are unmounted, not destroyed by the slots; the
  // volume manager made the host volumes and ResetVolume the SCSI ones, so
  // they end with it.
  for (auto& slot : sysVolumes) {
    if (slot == nullptr) continue;
    // The volume is reached through its slot, so it must be deleted before the slot is.
    delete slot->GetFileVolume();
    delete slot;
    slot = nullptr;
  }
  delete netVolume;
  netVolume = nullptr;
}

// ---- ids and letters ---------------------------------------------------------------

int FileSystem::LetterToVolume(char letter) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold for letters beyond ASCII.
  char const upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (int id = 0; id < kNumVolumes; ++id)
    if (M_VolumeLetters[id] == upper) return id;
  // An unknown letter yields the floppy id and no error. Callers that must reject such letters
  // compare back through VolumeToLetter, as GetVolume does.
  return kFloppyID;
}

int FileSystem::DeviceTypeOf(int id) {
  unsigned long capacity = 0;
  unsigned short sectorSize = 512;
  // Stays -1 unless CheckDrive fills it in, so -1 covers both a missing device and a type that
  // could not be read.
  int type = -1;
  if (SCSI::Device(static_cast<unsigned>(id)) == nullptr) return -1;
  SCSI::CheckDrive(static_cast<unsigned>(id), &capacity, &sectorSize, &type, nullptr);
  return type;
}

char FileSystem::VolumeToLetter(int id) {
  // Id 8 is shown under the host DVD's letter, the counterpart of the redirection in GetVolume. A
  // path made from this letter leads back to id 8 while a rewritable disc is in that drive.
  if (id == 8) return M_VolumeLetters[kHostDVDID];
  if (id < 0 || id >= kNumVolumes) return '?';
  return M_VolumeLetters[id];
}

unsigned char FileSystem::VolumeToBIOS(int id) {
  if (id < 0 || id >= kNumVolumes) return 0xFF;
  // 0xFF is also the table's entry for ids 14 to 20, so this answer alone does not show that an id
  // was out of range.
  return M_VolumeBIOS[id];
}

// Null stands for a bad id, a missing slot and a slot without a volume alike. Loops over all ids
// rely on this to skip empty places.
FileVolume* FileSystem::Volume(int id) const {
  if (id < 0 || id >= kNumVolumes || sysVolumes[id] == nullptr) return nullptr;
  return sysVolumes[id]->GetFileVolume();
}

SystemVolume* FileSystem::SysVolume(int id) const {
  if (id < 0 || id >= kNumVolumes) return nullptr;
  return sysVolumes[id];
}

::NetVolume* FileSystem::NetVolume(int index) const { return index == 0 ? netVolume : nullptr; }

// Turns a path with a drive letter into a volume object; the path operations below all begin here.
// For "c:/Songs" the letter gives id 12 and rest points to "/Songs". That pointer lies inside the
// caller's string and is valid only as long as the string is.
FileVolume* FileSystem::GetVolume(char const* path, char const** rest, bool mount) {
  if (path == nullptr || !std::isalnum(static_cast<unsigned char>(path[0])) || path[1] != ':')
    return nullptr;
  if (rest != nullptr) *rest = path + 2;
  int id = LetterToVolume(path[0]);
  // Catches the fallback of LetterToVolume: 'Z' comes back as id 10, whose letter is 'A', so the
  // path is refused. It also refuses "8:", since id 8 answers with the host DVD's letter.
  if (VolumeToLetter(id) != std::toupper(static_cast<unsigned char>(path[0]))) return nullptr;
  // A rewritable disc in SCSI drive 8 takes over the host DVD's letter, so its paths reach the
  // volume of slot 8.
  if (id == kHostDVDID && (IsDVD_RAM(8) || IsBD_RE(8))) id = 8;
  SystemVolume* slot = SysVolume(id);
  if (slot == nullptr) {
    Printf("GetVolume: no volume for %X:\n", id);
    return nullptr;
  }
  FileVolume* volume = slot->GetFileVolume();
  if (volume == nullptr) return nullptr;
  // The status of Mount is not examined and the volume is returned either way. A result that is
  // not null therefore does not prove that the volume is mounted.
  if (mount && !volume->IsMounted()) volume->Mount(0);
  return volume;
}

// ---- path operations ------------------------------------------------------------------

int FileSystem::FileOpen(FileBuffer** out, char const* path, int mode) {
  // Cleared before the path is examined, so a caller finds null in it when no volume matches.
  if (out != nullptr) *out = nullptr;
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  if (volume == nullptr) return ERR_NO_VOLUME;
  return volume->FileOpen(out, rest, mode, false, false);
}

int FileSystem::FileClose(FileBuffer* buffer) {
  if (buffer == nullptr) return ERR_NO_VOLUME;
  int const status = buffer->Close();
  // The buffer is deleted only after a successful close, and the caller's pointer is dead from
  // then on. On any other status the buffer still exists and remains the caller's to close again.
  if (status == 0) delete buffer;
  return status;
}

int FileSystem::CreateFile(char const* path, unsigned char attributes) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->CreateFile(rest, attributes) : ERR_NO_VOLUME;
}

int FileSystem::ReserveFile(char const* path, long long size) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->ReserveFile(rest, size) : ERR_NO_VOLUME;
}

int FileSystem::RemoveFile(char const* path) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->RemoveFile(rest) : ERR_NO_VOLUME;
}

int FileSystem::RenameFile(char const* path, char const* newName) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->RenameFile(rest, newName) : ERR_NO_VOLUME;
}

int FileSystem::AttribFile(char const* path, unsigned char attributes, int set) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->AttribFile(rest, attributes, set) : ERR_NO_VOLUME;
}

int FileSystem::LoadFile(char const* path, unsigned char** data, unsigned long* size) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->LoadFile(rest, data, size) : ERR_NO_VOLUME;
}

int FileSystem::LoadFile(char const* path, FileImage* image) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->LoadFile(rest, image, 0) : ERR_NO_VOLUME;
}

int FileSystem::CreateDir(char const* path, int attributes, bool longName) {
  char const* rest = path;
  FileVolume* volume = GetVolume(path, &rest, true);
  if (volume == nullptr) return ERR_NO_VOLUME;
  int const status = volume->CreateDir(rest, attributes, longName);
  Printf("Create Dir %s rc %d\n", rest != nullptr ? rest : "", status);
  return status;
}

int FileSystem::RemoveDir(char const* path, int recursive, bool viaDirectory) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->RemoveDir(rest, recursive, viaDirectory) : ERR_NO_VOLUME;
}

Directory* FileSystem::LoadDir(char const* path) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->LoadDir(rest) : nullptr;
}

int FileSystem::CountEntries(char const* path, int* files, int* dirs, long long* bytes,
                             int recursive) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->CountEntries(rest, files, dirs, bytes, recursive)
                           : ERR_NO_VOLUME;
}

int FileSystem::CountMatches(char* pattern, int* count) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(pattern, &rest, true);
  if (volume == nullptr) return ERR_NO_VOLUME;
  // The pattern is changed in place: "C:/A*" becomes "/A*". Source and destination overlap, which
  // memmove allows and strcpy does not; the added 1 carries the terminator along. The same buffer
  // cannot be passed again without its drive prefix.
  std::memmove(pattern, rest, std::strlen(rest) + 1);
  return volume->CountMatches(pattern, count);
}

int FileSystem::InitFindFirst(DirMatch* match, char const* path, unsigned char attributes) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->InitFindFirst(match, rest, attributes) : ERR_NO_VOLUME;
}

bool FileSystem::IsFile(char const* path, unsigned char attributes) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  // False also means that the path names no volume, so a false answer does not prove that the file
  // is absent from a disk.
  return volume != nullptr && volume->IsFile(rest, attributes);
}

DirEntry* FileSystem::FindFile(char const* path, unsigned char attributes) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->FindFile(rest, attributes) : nullptr;
}

long long FileSystem::FileSize(char const* path) {
  char const* rest = nullptr;
  FileVolume* volume = GetVolume(path, &rest, true);
  return volume != nullptr ? volume->FileSize(rest) : -1;
}

long long FileSystem::FreeBytes(char const* path) {
  FileVolume* volume = GetVolume(path, nullptr, true);
  return volume != nullptr ? volume->FreeBytes() : -1;
}

long long FileSystem::Capacity(char const* path) {
  // Asks without mounting, unlike FreeBytes, so the answer rests on what the volume object already
  // knows.
  FileVolume* volume = GetVolume(path, nullptr, false);
  return volume != nullptr ? volume->Capacity() : -1;
}

// ---- all volumes ------------------------------------------------------------------------

int FileSystem::UnmountAll(int update) {
  // Holds the first failure while the loop goes on through all ids, so one bad volume does not
  // keep the others mounted. If id 2 gives 5 and id 4 gives 27, the result is 5.
  int result = 0;
  for (int id = 0; id < kNumVolumes; ++id) {
    FileVolume* volume = Volume(id);
    if (volume == nullptr) continue;
    int status = 0;
    if (update && volume->IsMounted() && volume->IsDirty()) status = volume->Update(0);
    // Unmounting follows even when Update has failed. The next line lets the status of Update take
    // precedence over that of the unmount.
    int const unmount = volume->Unmount(1);
    if (status == 0) status = unmount;
    if (result == 0) result = status;
  }
  return result;
}

bool FileSystem::IsDirty() const {
  for (int id = 0; id < kNumVolumes; ++id) {
    FileVolume* volume = Volume(id);
    if (volume != nullptr && volume->IsMounted() && volume->IsDirty()) return true;
  }
  return false;
}

// ---- medium changes ------------------------------------------------------------------------

void FileSystem::ResetVolume(int id) {
  SystemVolume* slot = SysVolume(id);
  if (slot == nullptr) return;
  // Held to the end of the method, including the wait for the device in GetFileSystemType. Lock
  // and UnLock for any id wait that long too.
  RTXSemaphoreBlock lock(syncSem);
  FileVolume* const old = slot->GetFileVolume();
  if (old != nullptr) {
    if (old->IsMounted()) old->Unmount(1);
    // The slot is emptied before the object is deleted, so that Volume(id) does not hand out a
    // dead pointer during the detection below. Pointers fetched earlier become invalid here.
    slot->SetFileVolume(nullptr);
    delete old;
  }
  char label[64];
  int const kind = GetFileSystemType(id, label);
  FileVolume* volume = nullptr;
  // GetFileSystemType answers kHFS only when an engine is registered, which is why HFS() is used
  // here without a test. The engine must stay registered while volumes are being reset. Every
  // other kind, even a missing medium or UDF, gets a Fat32Volume, so the slot does not stay empty.
  if (kind == kHFS)
    volume = HFS()->newVolume(id);
  else
    volume = new Fat32Volume(id, 0);
  slot->SetFileVolume(volume);
  // The id's explorer walks the new object, not the one just deleted.
  if (IsSCSI(id) && old != nullptr && scsiExplorers[id].Volume() == old)
    scsiExplorers[id].Volume(volume);
  // The kind is recorded separately because the class of the volume object does not tell the kinds
  // apart.
  VolFileSysType(id, kind);
  volume->ClearFileListEntries();
}

int FileSystem::GetFileSystemType(int id, char* label) {
  // Emptied first, so the caller has a valid string on the paths that find no label.
  if (label != nullptr) label[0] = 0;
  if (!IsSCSI(id)) return kNotSCSI;
  unsigned const uid = static_cast<unsigned>(id);
  if (SCSI::WaitForDevice(uid, 30 * 1000000LL) != 0) return kNoMedium;
  unsigned long blocks = 0, blockLength = 0;
  if (SCSI::GetDriveSize(uid, &blocks, &blockLength) != 0) return kNoMedium;
  unsigned short const sectorSize = static_cast<unsigned short>(blockLength);

  int kind = kNoMedium;
  BootSector* bootSector = nullptr;
  BootSector::Read(id, &bootSector, sectorSize);
  // A boot sector object settles the answer. If it is not valid, kind is still kNoMedium and
  // neither HFS nor UDF is tried.
  if (bootSector != nullptr) {
    if (bootSector->IsValid()) {
      char const* oem = bootSector->OEMName();
      // Assumed first and kept by the three names below; any other name in a valid boot sector
      // changes it to kFAT32. The first name must match in full, the other two by their first six
      // characters. The digits after the prefix matter only to the log: "ZOVIDO16" logs 16.
      kind = kAudioFAT32;
      if (std::strcmp(oem, "MORVU5.0") == 0) {
        Printf("Drive %X is a FAT32_AUDIO_VOL\n", id);
      } else if (std::strncmp(oem, "ZOVIDO", 6) == 0) {
        Printf("Drive %X is a %d metaCluster FAT32_AUDIO_VOL\n", id, std::atoi(oem + 6));
      } else if (std::strncmp(oem, "DUZERE", 6) == 0) {
        Printf("Drive %X is a new-and-improved FAT32_AUDIO_VOL\n", id);
      } else {
        kind = kFAT32;
        if (std::strcmp(oem, "MSWIN4.1") == 0)
          Printf("Drive %X is a FAT32_VOLUME\n", id);
        else
          Printf("Drive %X is a FAT32_VOLUME '%s'\n", id, oem);
      }
      // Writes at most 30 characters and a terminator, so the caller's buffer needs 31 bytes. The
      // copy must be made before the boot sector is deleted.
      if (label != nullptr) std::snprintf(label, 31, "%s", bootSector->VolumeLabel());
    }
    delete bootSector;
    return kind;
  }
  // The sector size chooses the test: HFS is looked for on 512-byte sectors and UDF on all other
  // sizes.
  if (sectorSize == 512) {
    if (HFS() != nullptr && HFS()->recognise(id)) {
      Printf("Drive %X is a HFS_VOLUME\n", id);
      return kHFS;
    }
  } else {
    UDFVol udf(Volume(id), sectorSize, blocks);
    if (udf.IsMediaUDF(id)) {
      Printf("Drive %X is a UDF_VOLUME\n", id);
      kind = kUDF;
    }
  }
  return kind;
}

int FileSystem::ResetDevice(int id, FileVolume* volume) {
  int const status = SCSI::ResetDevice(static_cast<unsigned>(id), nullptr, nullptr);
  // Without a volume there are no parameters to restore and the reset's status is the answer. With
  // one, the status returned is that of SetDriveParameters.
  if (volume == nullptr) return status;
  return SCSI::SetDriveParameters(static_cast<unsigned>(id), volume->BytesPerCluster(), 512, 0, 0,
                                  volume->AudioMegaCount());
}

bool FileSystem::IsFormatted(int id) {
  // The range test must follow UseSCSI, since the mapped id is the one used to find the device.
  id = UseSCSI(id);
  if (!IsSCSI(id)) return false;
  SCSIDevice* device = SCSI::Device(static_cast<unsigned>(id));
  return device != nullptr && device->IsFormatted();
}

int FileSystem::InitializeForHFS(int id) { return HFS() != nullptr ? HFS()->initialise(id) : -1; }

namespace {
// Atomic because one task may register the engine while another looks it up. The release store and
// acquire load make whatever was written to the engine before RegisterHFS visible to a task that
// finds the pointer.
std::atomic<FileSystem::HFSEngine const*> M_hfs{nullptr};
}  // namespace

void FileSystem::RegisterHFS(HFSEngine const* engine) {
  // Only the pointer is kept and nothing here deletes it, so the engine must outlive its
  // registration. Passing null withdraws it.
  M_hfs.store(engine, std::memory_order_release);
}

FileSystem::HFSEngine const* FileSystem::HFS() { return M_hfs.load(std::memory_order_acquire); }

int FileSystem::Lock(int id) {
  RTXSemaphoreBlock lock(syncSem);
  id = UseSCSI(id);
  // Without a device there is nothing to lock, which counts as success. A 0 is therefore no proof
  // that a disk was locked.
  if (!IsSCSI(id) || SCSI::Device(static_cast<unsigned>(id)) == nullptr) return 0;
  return SCSI::LockDisk(static_cast<unsigned>(id), nullptr, 0);
}

int FileSystem::UnLock(int id) {
  RTXSemaphoreBlock lock(syncSem);
  id = UseSCSI(id);
  if (!IsSCSI(id) || SCSI::Device(static_cast<unsigned>(id)) == nullptr) return 0;
  return SCSI::UnlockDisk(static_cast<unsigned>(id), -1);
}

// ---- sector routing --------------------------------------------------------------------------

void FileSystem::Dump(char const* title, void const* data, unsigned long length) {
  SCSI::Dump(title, static_cast<unsigned char const*>(data), static_cast<int>(length));
}

namespace {

int RouteRead(int id, void* buffer, unsigned long first, unsigned short sectorSize,
              unsigned int count) {
  // A read needs only a SCSI id and no volume object, unlike RouteWrite, so sectors can be read
  // while the slot is empty.
  if (!FileSystem::IsSCSI(id)) return ERR_NO_VOLUME;
  int const status = SCSI::ReadSectors(static_cast<unsigned>(id), buffer, first, sectorSize,
                                       static_cast<int>(count));
  // The dump does not depend on the status, so after a failed read it may show what the buffer
  // held before.
  if (FILESYS_DebugFlag == 2)
    SCSI::Dump("Read", static_cast<unsigned char const*>(buffer),
               static_cast<int>(count * static_cast<unsigned>(sectorSize)));
  return status;
}

}  // namespace

int FileSystem::RouteWrite(int id, void const* buffer, unsigned long first,
                           unsigned short sectorSize, unsigned int count) {
  FileVolume* volume = Volume(id);
  // A write to a read-only volume is dropped and reported as success, so a caller cannot tell it
  // from a real write. The test precedes the SCSI test and so applies to host volumes as well.
  if (volume != nullptr && volume->ReadOnlyFlag()) return 0;
  if (volume == nullptr || !IsSCSI(id)) return ERR_NO_VOLUME;
  int status = SCSI::WriteSectors(static_cast<unsigned>(id), buffer, first, sectorSize,
                                  static_cast<int>(count));
  // The copy is made only after the source has been written. Its status replaces the first one, so
  // a failure returned here can mean that the source has the new data and the mirror has not.
  if (status == 0 && mirrorActive && id == mirrorSource && mirrorDest != -1)
    status = SCSI::WriteSectors(static_cast<unsigned>(mirrorDest), buffer, first, sectorSize,
                                static_cast<int>(count));
  if (FILESYS_DebugFlag == 2) Dump("Write", buffer, static_cast<unsigned long>(count) * sectorSize);
  return status;
}

int FileSystem::ReadSectors(::BootSector const* bootSector, void* buffer, unsigned long firstSector,
                            unsigned int count) {
  if (bootSector == nullptr) return ERR_NO_VOLUME;
  return RouteRead(bootSector->VolumeID(), buffer, firstSector, bootSector->BytesPerSector(),
                   count);
}

int FileSystem::WriteSectors(::BootSector const* bootSector, void const* buffer,
                             unsigned long firstSector, unsigned int count) {
  if (bootSector == nullptr) return ERR_NO_VOLUME;
  return RouteWrite(bootSector->VolumeID(), buffer, firstSector, bootSector->BytesPerSector(),
                    count);
}

int FileSystem::ReadSector(int id, void* buffer, unsigned long sector, unsigned char,
                           unsigned short, unsigned char, unsigned short bytesPerSector) {
  // The unnamed arguments play no part; sector is passed on unchanged as the first sector of a
  // transfer of one.
  return RouteRead(id, buffer, sector, bytesPerSector, 1);
}

int FileSystem::WriteSector(int id, void const* buffer, unsigned long sector, unsigned char,
                            unsigned short, unsigned char, unsigned short bytesPerSector) {
  return RouteWrite(id, buffer, sector, bytesPerSector, 1);
}

// ---- mirroring ---------------------------------------------------------------------------------

bool FileSystem::CanMirrorDisks() const {
  // Mirroring is the storage engine's; without one nothing can be mirrored.
  return theStorage != nullptr && theStorage->CanMirrorDisks();
}

void FileSystem::SetMirrorParameters(int source, int dest) {
  // Stores the pair without telling the storage engine, which learns of it at the next
  // MirrorActive call. Set the pair before turning the mirror on: while it is on, RouteWrite
  // follows the new pair at once and the engine keeps the old one.
  mirrorSource = source;
  mirrorDest = dest;
}

int FileSystem::MirrorActive(int on) {
  int const was = mirrorActive.exchange(on);
  // Turning the mirror off hands the engine -1 for both ids but leaves the stored pair alone, so
  // MirrorActive(1) later resumes with the same disks.
  int const source = on ? mirrorSource.load() : -1;
  int const dest = on ? mirrorDest.load() : -1;
  // The storage engine mirrors the recorded clusters.
  if (theStorage != nullptr) theStorage->SetRecordMirror(source, dest);
  if (was != on)
    Printf("FileSystem: Turning Mirror %s (source = %d, dest = %d)\n", on ? "ON" : "OFF", source,
           dest);
  return 0;
}

// ---- media questions
// ------------------------------------------------------------------------------

bool FileSystem::IsDVD_RAM(int id) {
  id = UseSCSI(id);
  if (!IsSCSI(id)) return false;
  SCSIDevice* device = SCSI::Device(static_cast<unsigned>(id));
  return device != nullptr && device->IsDVD_RAM();
}

bool FileSystem::IsBD_RE(int id) {
  id = UseSCSI(id);
  if (!IsSCSI(id)) return false;
  SCSIDevice* device = SCSI::Device(static_cast<unsigned>(id));
  return device != nullptr && device->IsBD_RE();
}

bool FileSystem::IsArchiveVolName(char const* name) {
  // Accepts three spellings and no other mix of case, so "ArchivE" fails. The null test matters
  // because FreeRecord leaves a record's name null.
  return name != nullptr &&
         (std::strcmp(name, "Archive") == 0 || std::strcmp(name, "ARCHIVE") == 0 ||
          std::strcmp(name, "archive") == 0);
}

// GetSystemPath relies on this answer to choose between the system device and its fixed folder on
// the boot volume.
bool FileSystem::HasArchiveVolume() const { return IsArchiveVolName(systemDevice.name); }

// ---- lists and class-wide state
// --------------------------------------------------------------------

CDList<CFileManagementData>* FileSystem::FileList(int id) {
  if (id < 0 || id >= kNumVolumes) return nullptr;
  return &fileLists[id];
}

CDList<BwavHeaderInfo>* FileSystem::BWAVHeaderList(int id) {
  if (id < 0 || id >= kNumVolumes) return nullptr;
  return &headerLists[id];
}

void FileSystem::AddToVolumeWaveData(VolumeWaveClusterData* data) {
  if (data != nullptr) volumeWaveData.addToTail(data);
}

void FileSystem::SetCancellingFunctionPointer(int (*query)()) {
  // Null restores the default query, so the pointer stays callable.
  isCancelling = query != nullptr ? query : dummyIsCancelling;
}

void FileSystem::EnableDiskID(int id, int flag) {
  if (IsSCSI(id)) enableDiskID[id] = flag;
}

// An id outside the SCSI range counts as disabled. The constructor hands this function to the SCSI
// layer as a plain function pointer, so it must remain static.
int FileSystem::IsDiskIDEnabled(int id) { return IsSCSI(id) ? enableDiskID[id] : 0; }

int FileSystem::VolFileSysType(int id) {
  // ResetVolume records the kind here. Until it has run for an id, the answer is the table's
  // initial 0.
  return id >= 0 && id < kNumVolumes ? fileSysType[id] : kNoMedium;
}

void FileSystem::VolFileSysType(int id, int kind) {
  if (id >= 0 && id < kNumVolumes) fileSysType[id] = kind;
}
