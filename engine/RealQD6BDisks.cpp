// The hardware engine's audio disks: which SCSI id belongs to which disk
// group and disk, mounting them with their standard folders, and letting
// them go again. Runs on the calling task (the controller's); the folder
// operations take the file system's own semaphore.
#include <cstdio>
#include <cstring>

#include "Drivers/audio/Audio.h"
#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileImage.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/SystemVolume.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "iface/Grafix.h"
#include "engine/WaveFormCache.h"
#include "engine/EngineShared.h"

// Turns the chosen disk mode into tables that map each SCSI id to a group and a disk, and builds
// the mounted state on top of them. FillDiskTables must have run before Mount, because
// MountAudioDisk accepts a disk by its group entry. Mount then picks the save volume, creates and
// locks the folders, and attaches the groups' cluster streams; Unmount releases the folders,
// writes pending changes and detaches the streams. The volume and folder tables are shared by all
// of this, so ResetVolume and InitDisk, which replace volume objects, have to correct the stored
// pointers too. Calls made through theQD6 reach the installed engine, with this object's own
// method as the fallback.
RealQD6B::DiskPrefs RealQD6B::diskPrefs;

namespace {

// Doubles as the "no volume" answer of File2Volume: the mount scan skips this id, so its slot in
// the volume table is not filled there.
constexpr int kHostAdapterID = 7;
// These are status codes returned to callers. Mount passes kWrongSlot through unchanged but folds
// kNoVolume into its general failure value 1.
constexpr int kNoVolume = 16;
constexpr int kWrongSlot = 10;
constexpr int kWriteError = 19;
constexpr int kFileNotFoundStatus = 23;

// The recorder's own format on the id.
bool IsOwnFormat(int id) { return FileSystem::VolFileSysType(id) == 0; }

// Everything of a mounted volume still only in memory, written before the
// volume lets it go.
int WriteBeforeUnmount(FileVolume* v) {
  // A missing or unmounted volume counts as success, so callers can pass a slot's content without
  // testing it first.
  if (v == nullptr || !v->IsMounted()) return 0;
  int const s = v->Update(1);
  if (s != 0) Printf("Can't update volume %c: [%s]", v->DriveLetter(), ErrorText(s));
  return s;
}

// The renderer reads the volumes (the status line's disk minutes) under a
// tried song lock: a mount or a reset that replaces them holds it, taken
// before the file lock as the unmount's caller does.
RTXSemaphore* SongSem() { return theGrafix != nullptr ? theGrafix->SongSem() : nullptr; }

}  // namespace

// ---- mapping and look-up ----

void RealQD6B::GroupVolume(int volume, int group, int disk) {
  // Writes both directions of the mapping together, so that the id-to-group and group-to-id
  // look-ups agree. Arguments out of range are dropped without a message, and the tables stay as
  // they were.
  if (!IsId(volume) || group < 0 || group >= kGroups || disk < 0 || disk >= kVolumes) return;
  volumeGroup[volume] = group;
  volumeDisk[volume] = disk;
  groupVolumes[group][disk] = volume;
}

int RealQD6B::Volume2Group(int volume) const { return IsId(volume) ? volumeGroup[volume] : -1; }
int RealQD6B::Volume2Disk(int volume) const { return IsId(volume) ? volumeDisk[volume] : -1; }

// Disk 0 of a group is its first volume. The result is -1 for an unmapped slot as well as for a
// bad group, so test it with IsId before using it as an index.
int RealQD6B::GroupFirstVolume(int group) const {
  return group >= 0 && group < kGroups ? groupVolumes[group][0] : -1;
}

// Splits the file id into its group and disk numbers and looks them up. An unmapped pair inside
// the tables gives -1 and one outside gives the host adapter's id, so callers have to check both
// IsId and the volume pointer.
int RealQD6B::File2Volume(FileID id) const {
  unsigned long const g = id.GroupID();
  unsigned long const d = id.DiskID();
  // Id 7 never holds a volume, so an id outside the tables finds none.
  if (g > 7 || d > 9) return kHostAdapterID;
  return groupVolumes[g][d];
}

FileVolume* RealQD6B::Volume(int volume) const { return IsId(volume) ? volumes[volume] : nullptr; }

// Asks the file system for the object by id instead of trusting the stored pointer, since a volume
// reset puts a new object under the same id. The stored pointer still decides whether there is a
// save volume at all.
FileVolume* RealQD6B::SaveVolume() const {
  if (saveVolume == nullptr || theFileSystem == nullptr) return saveVolume;
  return theFileSystem->Volume(saveVolumeId);
}

Directory* RealQD6B::AudioDir(int volume) const {
  return IsId(volume) ? audioDirs[volume] : nullptr;
}
Directory* RealQD6B::ProjectDir(int volume) const {
  return IsId(volume) ? projectDirs[volume] : nullptr;
}
Directory* RealQD6B::BackupDir(int volume) const {
  return IsId(volume) ? backupDirs[volume] : nullptr;
}
Directory* RealQD6B::RestoreDir(int volume) const {
  return IsId(volume) ? restoreDirs[volume] : nullptr;
}
Directory* RealQD6B::RecoveryDir(int volume) const {
  return IsId(volume) ? recoveryDirs[volume] : nullptr;
}
Directory* RealQD6B::WaveformDir(int volume) const {
  return IsId(volume) ? waveformDirs[volume] : nullptr;
}

int RealQD6B::IsMountedAudioVolume(int volume) const {
  if (!FileSystem::IsSCSI(volume) || theQD6 == nullptr) return 0;
  int const g = theQD6->Volume2Group(volume);
  return g != -1 && InstalledFlag(g) != 0 ? 1 : 0;
}

// Free space expressed as recording time. A volume without an audio folder counts as zero, and a
// negative free count is clamped before the cast, which would otherwise turn it into a huge
// unsigned number.
int RealQD6B::VolumeSeconds(int volume) const {
  if (IsId(volume) && volumes[volume] != nullptr && audioDirs[volume] != nullptr) {
    long long const free = volumes[volume]->FreeKBytes(1);
    return static_cast<int>(Kbytes2Seconds(free > 0 ? static_cast<unsigned long>(free) : 0));
  }
  return static_cast<int>(Kbytes2Seconds(0));
}

// ---- disk mode and channels ----

void RealQD6B::FillDiskTables(int mode) {
  // Everything is cleared to -1 first, because most modes leave some ids unmapped and entries of
  // the previous mode would survive. An unknown mode therefore ends with empty tables and the old
  // tracks per disk.
  for (int& g : volumeGroup) g = -1;
  for (int& d : volumeDisk) d = -1;
  for (auto& row : groupVolumes)
    for (int& v : row) v = -1;
  switch (mode) {
    case 0:  // INT
      TracksPerDisk(8);
      for (int id = 0; id < 3; ++id) GroupVolume(id, id, 0);
      break;
    case 1:  // EXT
      TracksPerDisk(8);
      for (int id = 3; id < 6; ++id) GroupVolume(id, id - 3, 0);
      break;
    case 2:  // INT+EXT
      TracksPerDisk(8);
      // Ids 0 to 2 become disk 0 of groups 0 to 2, and ids 3 to 5 become disk 1 of the same
      // groups. Id 4, for example, gives 4 % 3 = group 1 and 4 / 3 = disk 1.
      for (int id = 0; id < 6; ++id) GroupVolume(id, id % 3, id / 3);
      break;
    case 3:  // RIDAZ-8
      TracksPerDisk(8);
      for (int id = 0; id < 6; ++id) GroupVolume(id, 0, id);
      break;
    case 4:  // SPAN ALL
      TracksPerDisk(24);
      // A configured single disk takes the whole span alone as group 0, disk 0. A negative setting
      // spans ids 0 to 6, which stops short of the host adapter.
      if (diskPrefs.singleDiskConfigID < 0) {
        for (int id = 0; id < 7; ++id) GroupVolume(id, 0, id);
      } else {
        GroupVolume(diskPrefs.singleDiskConfigID, 0, 0);
      }
      break;
    case 5:  // CUSTOM
      TracksPerDisk(diskPrefs.customTracksPerDisk);
      // Each id joins the first group whose mask has its bit, and the break keeps it out of later
      // ones. Its disk number is the count of lower bits set in that mask: with mask 0x0D (ids 0,
      // 2 and 3), id 3 has two lower bits set and becomes disk 2.
      for (int id = 0; id < kVolumes; ++id) {
        if (id == kHostAdapterID) continue;
        for (int n = 0; n < 8; ++n) {
          unsigned const mask = static_cast<unsigned>(diskPrefs.customGroupMask[n]);
          if ((mask & (1u << id)) == 0) continue;
          GroupVolume(id, n, __builtin_popcount(mask & ((1u << id) - 1)));
          break;
        }
      }
      break;
    case 6:  // MORVU 48
      TracksPerDisk(24);
      // Even ids go to group 0 and odd ids to group 1, three disks deep. Id 5 gives group 5 % 2 =
      // 1 and disk 5 / 2 = 2.
      for (int id = 0; id < 6; ++id) GroupVolume(id, id % 2, id / 2);
      break;
    default: break;
  }
}

// Derives the channel count from the tracks per disk and the save volume's cluster size, so
// saveVolume must be set beforehand. Without a save volume the cluster size is 0 and, unless a
// switch says otherwise, the count stays at the plain track number.
void RealQD6B::SetChannelsPerDisk() {
  int const n = TracksPerDisk();
  FileVolume* const save = SaveVolume();
  unsigned long const c = save != nullptr ? save->BytesPerCluster() : 0;
  int value = n;
  // The order is the priority: the stress switch wins over an explicit extra track count, that
  // over live recording, and the cluster size decides last. With 24 tracks, 65536-byte clusters,
  // seamless64k off and audio format 2, the result is 24 + 8 = 32; 131072-byte clusters would give
  // 48.
  if (MORVU_stressFlag != 0)
    value = 2 * n;
  else if (MORVU_seemlessTracks >= 0)
    value = n + MORVU_seemlessTracks;
  else if (LiveRecordFlag() != 0)
    value = n;
  else if (c > 0x17FFF)
    value = 2 * n;
  else if (c > 0xFFFF)
    value = diskPrefs.seamless64k != 0 ? 2 * n : (AudioFormat() == 2 ? n + 8 : n + 12);
  Storage::ChannelsPerDisk(value);
  Printf("SCSI: %d channels per disk", Storage::ChannelsPerDisk());
}

// Makes another disk the group's current one. The stream is reset before it gets the new volume,
// so it does not carry its state from the old disk across.
void RealQD6B::SwitchVolume(int group, int volume) {
  if (group < 0 || group >= kGroups) return;
  Printf("Switching group %c from disk %d: to disk %d:", 'A' + group, groups[group].volume, volume);
  groups[group].volume = volume;
  clusterStreams[group].Reset();
  clusterStreams[group].Volume(Volume(volume));
}

// ---- folders ----

void RealQD6B::ReleaseDir(Directory** slot) {
  // Gives back one lock count and clears the slot. Clearing it makes a second call harmless, which
  // matters because Unmount, ResetVolume and OpenDirs all release the same slots.
  if (*slot != nullptr) (*slot)->DecLockCount();
  *slot = nullptr;
}

// Fills one folder table by searching the pattern on each mounted volume of the own format and
// locking the folder found. The lock is what ReleaseDir gives back later, so the two have to stay
// paired. The first failing search ends the loop, and later ids keep what they had.
int RealQD6B::OpenDirs(Directory** table, char const* pattern, bool audio) {
  int s = 0;
  for (int id = 0; id < kVolumes && s == 0; ++id) {
    if (!IsOwnFormat(id)) continue;
    // The old hold ends before the volume is looked at, so an id whose volume is gone is left with
    // an empty slot instead of a stale folder.
    ReleaseDir(&table[id]);
    if (volumes[id] == nullptr) continue;
    DirMatch match;
    s = volumes[id]->InitFindFirst(&match, pattern, 0);
    if (s != 0) {
      Printf("Can't find %d:%s dir [%s]", id, pattern, ErrorText(s));
      continue;
    }
    table[id] = match.Dir();
    if (table[id] == nullptr) continue;
    if (audio) table[id]->AnAudioDir(1);
    table[id]->IncLockCount();
  }
  return s;
}

// Brings a volume to the standard layout and can be run again on a finished disk, since it tests
// for each item before creating it. The status in s is sticky: after the first error the remaining
// steps are skipped. Mount passes mode 0; mode 2, used when formatting with waveforms, also makes
// the waveform folder and its files.
int RealQD6B::CreateDirectories(FileVolume* v, int id, int mode, int) {
  if (v == nullptr) return kNoVolume;
  int s = 0;
  // An existing folder only gets its hidden attribute set again. A missing one is created hidden,
  // but only where the caller asks for it.
  auto hideOrCreate = [&](char const* name, bool create) {
    if (s != 0) return;
    if (v->IsFile(name, DirMatch::kSubdir)) {
      s = v->AttribFile(name, DirEntry::kHidden, 1);
    } else if (create) {
      Printf("Creating %s dir", name);
      s = v->CreateDir(name, DirEntry::kHidden, false);
    }
  };
  for (char const* name : {"\\AUDIO", "\\PROJECTS", "\\RECOVERY", "\\BACKUP", "\\RESTORE"})
    hideOrCreate(name, true);
  // Outside mode 2 an existing waveform folder is still hidden, but a missing one is not created.
  hideOrCreate("\\WAVEFORM", mode == 2);
  // The user's folder is visible; an existing one, or \TEMP, is left as it is.
  if (s == 0 && !v->IsFile("\\USER", DirMatch::kSubdir)) {
    Printf("Creating %s dir", "\\USER");
    s = v->CreateDir("\\USER", DirEntry::kSubdir, false);
  }
  if (s == 0 && !v->IsFile("\\TEMP", DirMatch::kSubdir)) {
    Printf("Creating %s dir", "\\TEMP");
    s = v->CreateDir("\\TEMP", DirEntry::kHidden, false);
  }
  if (s == 0 && mode == 2) {
    // Measured once, before either file is reserved, so both get the same length even though the
    // first already uses up space.
    long long const k = v->FreeKBytes(1);
    int group = Volume2Group(id);
    int disk = Volume2Disk(id);
    // A volume that is not in any group still needs valid digits for the file names, so it is
    // named as group 0, disk 0.
    if (group == -1 || disk == -1) group = disk = 0;
    for (char const* form : {"\\WAVEFORM\\WAVE%1x%1x.RAW", "\\RESTORE\\WAVE%1x%1x.RAW"}) {
      char name[40];
      // Group 1, disk 2 gives \WAVEFORM\WAVE12.RAW and \RESTORE\WAVE12.RAW.
      std::snprintf(name, sizeof name, form, group, disk);
      if (s != 0 || v->IsFile(name, DirMatch::kNormal)) continue;
      Printf("Creating %s file", name);
      // One byte for every free kilobyte: the waveform overview.
      s = v->ReserveFile(name, k > 0 ? k : 0);
    }
  }
  if (s == 0 && !v->IsFile("\\BACKUP\\DUMMY", 0)) {
    Printf("Creating %s file", "\\BACKUP\\DUMMY");
    FileBuffer* buffer = nullptr;
    s = v->FileOpen(&buffer, "\\BACKUP\\DUMMY", 1, false, false);
    if (s == 0 && buffer != nullptr) {
      int failed = 0;
      // Writes 512 single spaces and stops at the first one that fails. A write that reports
      // success but did not store its byte counts as a write error too.
      for (int i = 0; i < 512 && failed == 0; ++i) {
        int written = 0;
        int const w = buffer->Write(" ", 1, &written);
        if (w != 0 || written != 1) failed = kWriteError;
      }
      // The file is closed even after a failed write. When the close fails, the buffer is deleted
      // here, and a write error takes precedence over the close error in the result.
      int const closed = v->FileClose(buffer);
      if (closed != 0) delete buffer;
      s = failed != 0 ? failed : closed;
    }
  }
  return s;
}

// Compares the first character of each sound file's name, read as a digit, with the disk number
// its id has in the group. A file starting with '1' on disk 0 stops the check, leaves the id in
// wrongDiskID and returns the wrong-slot status, which Mount hands on to its caller.
int RealQD6B::CheckAudioFiles() {
  wrongDiskID = -1;
  for (int id = 0; id < kVolumes; ++id) {
    if (volumes[id] == nullptr || audioDirs[id] == nullptr) continue;
    DirMatch match(audioDirs[id], "*.SND", DirMatch::kNormal, true);
    for (DirEntry* e = match.FindFirst(0); e != nullptr; e = match.FindNext(0)) {
      int const fileIndex = e->Name()[0] - '0';
      int const diskIndex = theQD6 != nullptr ? theQD6->Volume2Disk(id) : Volume2Disk(id);
      if (fileIndex == diskIndex) continue;
      char name[16];
      e->MakeFilename(name);
      Printf("Wrong Disk Slot! %d:\\AUDIO\\%s fileIndex=%d diskIndex=%d", id, name, fileIndex,
             diskIndex);
      wrongDiskID = id;
      return kWrongSlot;
    }
  }
  return 0;
}

// Compares the project folders of the groups' first disks pairwise, in both directions, and logs
// each project file that has no partner of the same name. It is a report only: the result is 0
// even when files are missing.
int RealQD6B::CheckProjectFiles() {
  for (int i = 0; i < kVolumes; ++i) {
    if (projectDirs[i] == nullptr || Volume2Disk(i) != 0) continue;
    for (int j = 0; j < kVolumes; ++j) {
      if (j == i || projectDirs[j] == nullptr || Volume2Disk(j) != 0) continue;
      DirMatch match(projectDirs[i], "PROJ*.*", DirMatch::kNormal, true);
      for (DirEntry* e = match.FindFirst(0); e != nullptr; e = match.FindNext(0)) {
        char name[16];
        e->MakeFilename(name);
        DirMatch other(projectDirs[j], name, DirMatch::kNormal, true);
        if (other.FindFirst(0) == nullptr)
          Printf("CrossedProjects: No match for %d:%s\\%s on ID=%d", i, "\\PROJECTS\\PROJ", name,
                 j);
      }
    }
  }
  return 0;
}

// ---- mount and unmount ----

// One SCSI id at mount: its disk mounted and taken into its group when it is
// an aligned audio volume with an audio folder. False when it is left out.
bool RealQD6B::MountAudioDisk(int id, unsigned long reserve) {
  SCSIDevice* const device = SCSI::Device(static_cast<unsigned>(id));
  if (device == nullptr) return false;
  Printf("SCSI Scan: ID=%d %s %s %s %s %s", id, device->DeviceString(), device->Vendor(),
         device->Product(), device->Rev(), device->Serial());
  if (!device->IsDisk()) return false;
  TestUnitReadySCSI ready;
  // A drive can answer the scan without holding a medium. This status and sense combination is
  // taken as an empty drive, and other failures go on to the mount attempt, which decides for
  // itself.
  if (SCSI::Do(static_cast<unsigned>(id), &ready) == 14 && ready.SenseCode() == 0x3A &&
      ready.SenseQualifier() == 0) {
    Printf("Ignoring ID=%d. No cartridge found", id);
    return false;
  }
  if (FileSystem::IsHostConnectedDVD(id)) {
    Printf("Ignoring ID=%d.", id);
    return false;
  }
  if (theFileSystem == nullptr) return false;
  // The reset comes before the look-up because it may replace the volume object, and a pointer
  // fetched earlier would then be stale.
  theFileSystem->ResetVolume(id);
  FileVolume* const v = theFileSystem->Volume(id);
  if (v == nullptr) {
    Printf("Ignoring ID=%d. No volume found", id);
    return false;
  }
  if (v->Mount(1) != 0 || !v->IsMounted()) {
    Printf("Couldn't mount ID=%d", id);
    return false;
  }
  if (!IsOwnFormat(id)) {
    v->Unmount(1);
    Printf("Ignoring ID=%d.  Not an audio volume", id);
    return false;
  }
  if (MoDirExplorer* const explorer = theFileSystem->SCSIExplr(id)) explorer->InitRestore(v);
  int const g = volumeGroup[id];
  // The group's first track must exist in the storage configuration. With 8 tracks per disk, group
  // 2 needs track 16 to be valid, otherwise the disk is unmounted again. The station switch skips
  // this test.
  if ((g == -1 || theStorage == nullptr || !theStorage->IsTrackValid(g * TracksPerDisk())) &&
      MORVU_stationFlag == 0) {
    if (v->IsMounted()) v->Unmount(1);
    Printf("Ignoring ID=%d. No valid group", id);
    return false;
  }
  if (g == -1) return false;  // a station build without a group
  if (MORVU_readOnlyFlag != 0) v->ReadOnlyFlag(1);
  unsigned long const c = v->BytesPerCluster();
  ::BootSector const* const boot = v->BootSector();
  Printf("Mounting cluster size %08xH (meta %d) for ID %d", static_cast<unsigned>(c),
         boot != nullptr ? static_cast<int>(boot->MetaClusters()) : 1, id);
  FileSystem::BytesPerCluster(static_cast<int>(v->BytesPerAudioCluster()));
  if (!v->IsRFSAligned()) {
    Printf("Volume not MORVU aligned: ID %d has cluster size %08xH", id, static_cast<unsigned>(c));
    v->Unmount(0);
    return false;
  }
  if (!v->IsFile("\\AUDIO", DirMatch::kSubdir)) {
    v->Unmount(0);
    Printf("Ignoring ID=%d. No %s dir", id, "\\AUDIO");
    return false;
  }
  DiskGroup& group = groups[g];
  // From here on the disk is accepted. The tables and group totals are touched only after the last
  // test that can refuse it, so a rejected disk leaves no trace in them.
  group.installed = 1;
  volumes[id] = v;
  unsigned long size = 0;
  // Converts the sector count to kilobytes without a fraction: 512-byte sectors are divided by
  // 1024 / 512 = 2, 2048-byte sectors multiplied by 2. The zero test protects the division, and a
  // volume without a boot sector adds 0.
  if (boot != nullptr && boot->BytesPerSector() != 0) {
    unsigned long const bps = boot->BytesPerSector();
    size = bps > 1024 ? boot->TotalSectors() * (bps / 1024) : boot->TotalSectors() / (1024 / bps);
  }
  group.totalKBytes += size;
  Printf("           Drive size = %d, Group total = %d", static_cast<int>(size),
         static_cast<int>(group.totalKBytes));
  long long const free = v->FreeKBytes(1);
  // The reserve is taken off each disk separately, and a disk with less than that adds nothing.
  // With a reserve of 2000, a disk with 5000 KB free adds 3000.
  if (free > static_cast<long long>(reserve))
    group.freeKBytes += static_cast<unsigned long>(free) - reserve;
  // The first accepted disk becomes the group's current volume. A later one replaces it only when
  // the current one has less than the reserve free.
  if (group.volume == -1 ||
      (volumes[group.volume] != nullptr &&
       static_cast<unsigned long>(volumes[group.volume]->FreeKBytes(1)) < reserve))
    group.volume = id;
  if (device->IsDVD_RAM()) {
    // A DVD disk changes the track count for the whole engine, not just for its own group, and the
    // disks are configured again with the current mode.
    Printf("NOTE: **Only 2 tracks of playback/recording on a DVD!**");
    TracksPerDisk(2);
    QD6::ConfigDisks(diskMode);
  }
  return true;
}

// The waveform folders taken on every volume and the overview's buffers laid
// out by the save volume's clusters, unless waveforms are disabled.
int RealQD6B::WaveMemoryMode() {
  // The mode is 4 when the audio interleave factor at 192000 is 1, and 1 otherwise or without an
  // audio object. MountWaveforms passes it on when it allocates the track buffers.
  return theAudio != nullptr && theAudio->InterleaveFactor(192000) == 1 ? 4 : 1;
}

void RealQD6B::MountWaveforms() {
  // The waveform folders are taken again on every mount; the handles of
  // the last one are not released first.
  bool found = false;
  for (int id = 0; id < kVolumes; ++id) {
    if (volumes[id] == nullptr) continue;
    DirMatch match;
    int const w = volumes[id]->InitFindFirst(&match, "\\WAVEFORM\\*.*", 0);
    // One volume without a readable waveform folder turns waveforms off for all of them, even if
    // earlier volumes were found, because found is set back before the loop ends.
    if (w != 0) {
      Printf("Can't find %d:%s dir [%s]", id, "\\WAVEFORM\\*.*", ErrorText(w));
      found = false;
      break;
    }
    waveformDirs[id] = match.Dir();
    if (waveformDirs[id] != nullptr) waveformDirs[id]->IncLockCount();
    found = true;
  }
  // The overview's blocks are as long as the save volume's clusters: the
  // waveform files and the cache are laid out by it.
  if (!found || saveVolume == nullptr || MORVU_grafixWaveDisableFlag != 0) {
    Printf(MORVU_grafixWaveDisableFlag, "Waveforms have been disabled by request");
    waveFormCache.MakeInactive();
  } else {
    // Old buffers go and the cluster lists are reset before the new allocation, which may use
    // another cluster size than the last mount. A nonzero result means the allocation succeeded.
    waveFormCache.DeleteTrackBuffers();
    ResetWaveClusterLists();
    if (waveFormCache.AllocateTrackBuffers(0, saveVolume->BytesPerCluster(), WaveMemoryMode()) !=
        0) {
      if (theGrafix != nullptr) {
        ChannelMaskTemplate<LogicalChannelMaskType> all;
        all.SetAllTracks();
        theGrafix->ChangeTracks(all);
      }
      Printf("Let the special effects begin");
    } else {
      Printf("Not enough memory for waves and this drive size");
    }
  }
}

// Runs the whole mount under the song lock. Most steps run only while s is 0, so the first error
// skips the later ones, but CheckVolumes and the base class's Mount run either way.
int RealQD6B::Mount() {
  RTXSemaphoreBlock const song(SongSem());
  int s = 0;
  int accepted = 0;
  // Groups start from zero, because MountAudioDisk adds sizes and free space to their totals and
  // takes a volume of -1 as a sign that none is chosen yet.
  for (DiskGroup& g : groups) g.Reset();
  unsigned long const reserve = ReservedDiskSpace();
  if ((theStorage != nullptr && theStorage->NumTracks() != 0) || MORVU_stationFlag != 0) {
    SCSI::Scan();
    for (int id = 0; id < kVolumes; ++id) {
      if (id == kHostAdapterID) continue;
      if (MountAudioDisk(id, reserve)) ++accepted;
    }
  }
  saveVolume = nullptr;
  // Takes the first group whose disk 0 was mounted. In INT+EXT mode with only id 4 present, which
  // is group 1, disk 1, there is no save volume and the mount fails although a disk was accepted.
  for (int g = 0; g < 8 && saveVolume == nullptr; ++g) {
    int const id = GroupFirstVolume(g);
    if (IsId(id) && volumes[id] != nullptr) {
      saveVolume = volumes[id];
      saveVolumeId = id;
    }
  }
  if (saveVolume == nullptr) {
    s = kNoVolume;
    Printf("No save volume found");
  } else {
    Printf("Save volume ID=%d", saveVolume->VolumeID());
  }
  sysVolume = theFileSystem != nullptr ? theFileSystem->Volume(FileSystem::kBootID) : nullptr;
  if (saveVolume != nullptr) {
    // Waits for the save volume, whose cluster size SetChannelsPerDisk reads.
    SetAllTracksMask();
    if (theQD6 != nullptr)
      theQD6->SetChannelsPerDisk();
    else
      SetChannelsPerDisk();
  }
  if (s == 0 && theStorage != nullptr) {
    // Clears the old track assignment of all groups. The loop further down assigns each installed
    // group's tracks anew.
    s = theStorage->GroupTracks(0, Storage::Mask(), 1);
    PrintError(s, "Storage GroupTracks( CLEAR )");
  }
  if (s == 0) s = ResetSpaceOnVolumes();
  // The standard folders must exist before the OpenDirs calls, which treat a folder that cannot be
  // found as an error and would end the mount.
  for (int id = 0; id < kVolumes && s == 0; ++id)
    if (IsOwnFormat(id) && volumes[id] != nullptr) s = CreateDirectories(volumes[id], id, 0, 0);
  if (s == 0) s = OpenDirs(audioDirs, "\\AUDIO\\*.SND", true);
  if (s == 0) s = OpenDirs(backupDirs, "\\BACKUP\\*.SND", false);
  if (s == 0) s = OpenDirs(restoreDirs, "\\RESTORE\\*.SND", false);
  if (s == 0) s = OpenDirs(projectDirs, "\\PROJECTS\\*.*", false);
  if (s == 0) s = OpenDirs(recoveryDirs, "\\RECOVERY\\*.*", false);
  if (s == 0) {
    // The limit is one byte under 64 MiB, so exactly 64 MiB is enough. The station switch lifts
    // the limit.
    if (RTXMemory::InstalledMemory() <= 67108863ul && MORVU_stationFlag == 0) {
      Printf("Not enough memory for waves");
    } else {
      MountWaveforms();
    }
  }
  CheckVolumes(1);
  for (int g = 0; g < kGroups && s == 0; ++g) {
    if (groups[g].installed == 0) continue;
    if (theStorage != nullptr) {
      s = theStorage->GroupTracks(static_cast<unsigned char>(g), GroupMask(g), 0);
      PrintError(s, "JR37 GroupTracks");
    }
    // The order matters: the stream is reset, then given its volume, and only then does MoreClusts
    // run for the group.
    clusterStreams[g].Reset();
    int const v = groups[g].volume;
    if (v != -1 && IsOwnFormat(v)) {
      clusterStreams[g].Volume(Volume(v));
      // The group's record streams start on this volume.
      if (QD6::RecordStreams().prevDisk != nullptr)
        for (int t = g * TracksPerDisk();
             t < (g + 1) * TracksPerDisk() && t < BaseChannelMask::kTracks; ++t)
          QD6::RecordStreams().prevDisk(t, static_cast<unsigned char>(v));
    }
    if (s == 0) s = MoreClusts(static_cast<unsigned char>(g), 1);
    Printf(" Group %d disk:  %d", g, v);
  }
  if (s == 0) s = CheckAudioFiles();
  if (s == 0) s = CheckProjectFiles();
  QD6::Mount();
  if (s == 0 && accepted == 0) s = kNoVolume;
  // These statuses reach the caller as they are, among them 10 for a wrong disk slot. Others are
  // reduced to 1, so a mount without volumes (16) returns 1.
  if (s == 0 || s == 2 || s == 10 || s == 11 || s == 72) return s;
  return 1;
}

// Takes down what Mount built, folder locks first, since the folders belong to volumes that are
// unmounted right after. It carries on past write errors so that nothing stays mounted, and
// returns the first one at the end.
int RealQD6B::Unmount(int eject) {
  if (theFileSystem != nullptr) theFileSystem->MirrorActive(0);
  MORVU_allowEditsFlag = 1;
  int written = 0;
  for (int id = 0; id < kVolumes; ++id) {
    ReleaseDir(&audioDirs[id]);
    ReleaseDir(&backupDirs[id]);
    ReleaseDir(&restoreDirs[id]);
    ReleaseDir(&projectDirs[id]);
    ReleaseDir(&recoveryDirs[id]);
    if (volumes[id] != nullptr) {
      // The volume's own unmount writes nothing and frees what it read: what
      // is still only in memory goes to the disk first. Forced, or the audio
      // folder of a native wave disk and its waiting headers stay behind.
      int const s = WriteBeforeUnmount(volumes[id]);
      if (written == 0) written = s;
      volumes[id]->EjectFlag(eject);
      volumes[id]->Unmount(0);
      volumes[id] = nullptr;
    }
  }
  for (int g = 0; g < kGroups; ++g) {
    // The streams lose their volume before the groups are reset, so that they do not keep a
    // pointer to an unmounted disk.
    clusterStreams[g].Volume(nullptr);
    MoreClusts(static_cast<unsigned char>(g), 1);
    groups[g].Reset();
  }
  if (theFileSystem != nullptr) {
    // A second pass takes the volumes the file system still has mounted but the engine did not
    // hold, such as the system volume. They also get their pending changes written first.
    for (int id = 0; id < kVolumes; ++id) {
      FileVolume* const v = theFileSystem->Volume(id);
      if (v == nullptr || !v->IsMounted()) continue;
      int const s = WriteBeforeUnmount(v);
      if (written == 0) written = s;
      v->Unmount(1);
    }
  }
  outOfSpaceMask.ClearAllTracks();
  SetAllTracksMask();
  int const r = QD6::Unmount(eject);
  waveFormCache.DeleteTrackBuffers();
  // A disk whose last changes could not be written is not a clean unmount.
  return written != 0 ? written : r;
}

// ---- volume maintenance ----

int RealQD6B::ResetVolume(int volume) {
  if (theFileSystem == nullptr) return 0;
  // Called from the dialogs' task: the old object is deleted and the table
  // updated under the file lock the controller's tick takes to read it.
  RTXSemaphoreBlock const song(SongSem());
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // Which pointers refer to this volume is worked out before the reset, because afterwards the old
  // object can no longer be compared. The song lock is taken before the file lock, the same order
  // as elsewhere.
  FileVolume* const v = theFileSystem->Volume(volume);
  bool const isVolume = IsId(volume) && volumes[volume] == v && v != nullptr;
  bool const isSave = saveVolume != nullptr && saveVolumeId == volume && v != nullptr;
  // The reset deletes the old object's folders: the engine's holds on them
  // end first (an unmount released them again after they were gone).
  if (isVolume)
    for (Directory** slot : {&audioDirs[volume], &backupDirs[volume], &restoreDirs[volume],
                             &projectDirs[volume], &recoveryDirs[volume], &waveformDirs[volume]})
      ReleaseDir(slot);
  theFileSystem->ResetVolume(volume);
  FileVolume* const now = theFileSystem->Volume(volume);
  // Only the pointers are renewed. The folder slots stay empty until folders are opened again, so
  // the volume takes no new files in the meantime.
  if (isVolume) volumes[volume] = now;
  if (isSave) saveVolume = now;
  return 0;
}

// The system volume is asked as well, because UpdateVolumes writes it too and relies on this
// answer to skip its work.
int RealQD6B::AreVolumesDirty() const {
  for (FileVolume* v : volumes)
    if (v != nullptr && v->IsDirty()) return 1;
  return sysVolume != nullptr && sysVolume->IsDirty() ? 1 : 0;
}

int RealQD6B::MakeDirtyVolumes() {
  for (FileVolume* v : volumes)
    if (v != nullptr && v->RootDir() != nullptr) v->RootDir()->SetDirty(0);
  return 0;
}

// Returns early when nothing is dirty. The first audio volume that fails ends the pass, so later
// volumes and the system volume are not written by that call.
int RealQD6B::UpdateVolumes() {
  if ((theQD6 != nullptr ? theQD6->AreVolumesDirty() : AreVolumesDirty()) == 0) return 0;
  int s = 0;
  for (FileVolume* v : volumes) {
    if (v == nullptr) continue;
    s = v->Update(0);
    if (s != 0) {
      Printf("Can't update volume %c: [%s]", v->DriveLetter(), ErrorText(s));
      return s;
    }
  }
  if (sysVolume != nullptr && sysVolume->IsMounted()) {
    s = sysVolume->Update(0);
    if (s != 0) Printf("Can't update volume %c: [%s]", sysVolume->DriveLetter(), ErrorText(s));
  }
  return s;
}

// Checks every mounted volume even after a problem, and returns the first nonzero result.
int RealQD6B::CheckVolumes(int flag) {
  int first = 0;
  for (FileVolume* v : volumes) {
    if (v == nullptr) continue;
    int const r = v->CheckCache(flag);
    if (first == 0) first = r;
  }
  return first;
}

int RealQD6B::ResetSpaceOnVolumes() {
  for (FileVolume* v : volumes)
    if (v != nullptr) v->ReclaimReservedClusters(1);
  return 0;
}

// ---- formatting ----

int RealQD6B::InitDisk(int volume, int clusterBytes, int metaClusters, int kind, int withWaveforms,
                       int) {
  if (theFileSystem == nullptr) return kNoVolume;
  SystemVolume* const slot = theFileSystem->SysVolume(volume);
  if (slot == nullptr) return kNoVolume;
  // A kind that cannot be written is refused before the old volume is let
  // go, so that nothing is lost and no format is reported that did not
  // happen.
  bool const known = kind == 1 || kind == 64 || kind == 8 || kind == 32 || kind == 16;
  if (!known || (kind == 16 && FileSystem::HFS() == nullptr)) {
    Printf("Can't initialize volume %d as kind %d", volume, kind);
    return ERR_CANT_EXECUTE;
  }
  // Every stored pointer to the old object is cleared before it is deleted. Its unmount writes
  // nothing, so changes still in memory are dropped with it.
  if (FileVolume* const old = slot->GetFileVolume()) {
    old->Unmount(0);
    slot->SetFileVolume(nullptr);
    if (IsId(volume) && volumes[volume] == old) volumes[volume] = nullptr;
    if (saveVolume != nullptr && saveVolumeId == volume) saveVolume = nullptr;
    delete old;
  }
  if (FileSystem::IsSCSI(volume))
    if (MoDirExplorer* const explorer = theFileSystem->SCSIExplr(volume)) explorer->InitClear();
  FileVolume* made = nullptr;
  int type = 0;
  switch (kind) {
    case 1:
    case 64:
    case 8:
    case 32:
      made = new Fat32Volume(volume, 0);
      // The type recorded for the id decides later whether IsOwnFormat accepts it. Kinds 1, 64 and
      // 8 get type 0 and count as the own format, while 32 and 16 do not.
      type = kind == 32 ? 1 : 0;
      break;
    case 16:
      made = FileSystem::HFS()->newVolume(volume);
      type = 2;
      break;
    default: return 0;
  }
  slot->SetFileVolume(made);
  FileSystem::VolFileSysType(volume, type);
  int s = 0;
  switch (kind) {
    case 1:
    case 64:
      s = theFileSystem->Initialize(volume, 3, clusterBytes, kind == 1 ? "!MORVU!" : "MORVU_BWAV",
                                    nullptr, 0, 0, metaClusters);
      // The format may have made the volume object anew.
      made = theFileSystem->Volume(volume);
      if (s == 0 && made != nullptr) {
        if (!made->IsMounted()) s = made->Mount(0);
        // The folders are made right after the format and written out at once with Update, since
        // the unmount at the end would not write them.
        if (s == 0) s = CreateDirectories(made, volume, withWaveforms != 0 ? 2 : 0, 0);
        if (s == 0) s = made->Update(0);
      }
      break;
    case 8:
      s = theFileSystem->Initialize(volume, 3, clusterBytes, "!ARCHIVE!", nullptr, 0, 0,
                                    metaClusters);
      break;
    case 16: s = theFileSystem->InitializeForHFS(volume); break;
    case 32:
      s = theFileSystem->Initialize(volume, 3, clusterBytes, "FAT32", nullptr, -1, 1, 1);
      if (s != 0)
        Printf("Can't initialize export disk [%s]", ErrorText(s));
      else
        Printf("Export volume %d initialized", volume);
      break;
    default: break;
  }
  // Fetched again, because the format may have replaced the object and the earlier pointer could
  // be stale.
  made = theFileSystem->Volume(volume);
  if (made != nullptr) made->Unmount(0);
  return s;
}

// Gives the archive disk the same number of meta clusters as the save volume, or 1 when there is
// none to copy from. The second argument is not used.
int RealQD6B::InitArchiveDisk(int volume, int, int clusterBytes) {
  int meta = 1;
  FileVolume* const save = SaveVolume();
  if (save != nullptr && save->BootSector() != nullptr)
    meta = static_cast<int>(save->BootSector()->MetaClusters());
  return theQD6 != nullptr ? theQD6->InitDisk(volume, clusterBytes, meta, 8, 0, 0)
                           : InitDisk(volume, clusterBytes, meta, 8, 0, 0);
}

// ---- system files ----

void RealQD6B::LoadSystem(char const* path, FileImage* images, int bootOnly, int write) {
  if (path == nullptr || images == nullptr || theFileSystem == nullptr) return;
  int const id = FileSystem::LetterToVolume(path[0]);
  FileVolume* const v = theFileSystem->Volume(id);
  if (v == nullptr) {
    Printf("No volume '%s' mounted", path);
    return;
  }
  if (v->Mount(0) == 0) {
    for (int i = 0; i < FileImage::kSystemFileCount; ++i) {
      // The first two images are tried in any case. The rest are skipped on a floppy or when only
      // the boot parts are wanted.
      if (i > 1 && (FileSystem::IsFloppy(id) || bootOnly != 0)) continue;
      char const* const name = FileImage::Fname(i);
      FileImage* const image = &images[i];
      int const s = v->LoadFile(name, image, i > 1 && write != 0 ? 1 : 0);
      if (s != 0) {
        ::BootSector* const boot = v->BootSector();
        if (i == 0 && boot != nullptr) {
          // The boot loader is rebuilt from the reserved sectors.
          unsigned const reserved = boot->ReservedSectors();
          // Block 0 is copied from the boot sector already in memory, and the others are read from
          // the disk relative to the partition's start. With 32 reserved sectors, j runs from 1 to
          // 31. The first failed read ends the loop and leaves the remaining blocks unread.
          image->Grow(static_cast<unsigned long>(reserved) * FileImage::kBlockSize);
          if (image->Block(0) != nullptr)
            std::memcpy(image->Block(0), boot->DataBytes(), FileImage::kBlockSize);
          unsigned long const bias = boot->Part() != nullptr ? boot->Part()->Bias() : 0;
          for (unsigned j = 1; j < reserved; ++j)
            if (image->Block(static_cast<int>(j)) == nullptr ||
                v->ReadSectors(image->Block(static_cast<int>(j)), bias + j, 1) != 0)
              break;
        } else if (i == 1 && boot != nullptr && boot->Part() != nullptr) {
          image->Grow(boot->Part()->DataBytes(), FileImage::kBlockSize);
        }
        // A file that does not exist is not reported, since the first two images have the
        // substitutes above; other errors are logged.
        if (s != kFileNotFoundStatus)
          Printf("Can't load '%s%-14s'. rc=%04xH [%s]", path, name, static_cast<unsigned>(s),
                 ErrorText(s));
      }
    }
  }
  if (v->IsMounted())
    v->Unmount(0);
  else
    Printf("No volume '%s' mounted", path);
}
