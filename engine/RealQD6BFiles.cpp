// The hardware engine's audio files: which volume of a disk group gets the
// next file, creating files with their name and Broadcast-WAV header,
// opening and deleting them by file id, and the free space of the groups.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "engine/EngineShared.h"

// Turns a track or group into a volume with enough space, creates a directory entry there and
// encodes group, disk and entry index into the file id, which is also the file's name. GetFile and
// DeleteFile go the other way, from id to volume to entry. These paths work on the volume and
// folder tables and fall short when a volume or its audio folder is missing. UpdateDiskFull keeps
// the groups' free space and the mask of full tracks up to date. Hooks supply project, rate and
// description where they are set.
RealQD6B::FileHooks RealQD6B::fileHooks;

namespace {

// The hook that fills the description gets this as its limit, so a buffer passed to Describe must
// be at least this long.
constexpr int kDescriptionBytes = 256;

}  // namespace

DirEntry* RealQD6B::GetEntry(Directory* dir, int n) const {
  // Entries 0 and 1 are refused because a FAT subfolder begins with "." and "..". Empty entries
  // and long-name parts are not files either, so a stale id gives null instead of a wrong file.
  if (dir == nullptr || n <= 1 || n >= dir->EntryCount()) return nullptr;
  DirEntry* const e = dir->Entry(n);
  if (e == nullptr || e->IsEmpty() || e->IsLongFilename()) return nullptr;
  return e;
}

int RealQD6B::GetBestVolume(int group) { return GetBestVolume(group, 0); }

// Returns a volume id, or -1 when no disk of the group has room or the group has no current
// volume. It is more than a query: choosing another disk switches the group over to it.
int RealQD6B::GetBestVolume(int group, unsigned long bytes) {
  if (group < 0 || group >= kGroups) return -1;
  int const cur = groups[group].volume;
  FileVolume* const curVolume = Volume(cur);
  if (curVolume == nullptr) return -1;
  unsigned long const c = curVolume->BytesPerCluster();
  if (c == 0) return -1;
  // Rounds the size up to whole clusters and turns it into kilobytes. With 65536-byte clusters,
  // 100000 bytes need 2 clusters, or 128 KB. The reserve is added on top, except in archiver state
  // 4.
  unsigned long need = (bytes + c - 1) / c * (c / 1024);
  int const archiver = fileHooks.archiverState != nullptr ? fileHooks.archiverState() : -1;
  if (archiver != 4) need += ReservedDiskSpace();
  auto fits = [&](int id) {
    return IsId(id) && volumes[id] != nullptr && audioDirs[id] != nullptr &&
           static_cast<unsigned long>(volumes[id]->FreeKBytes(1)) > need;
  };
  int answer = -1;
  // The current disk is kept as long as it fits, which avoids needless switches. Otherwise the
  // first disk in group order with room is taken, not the emptiest one.
  if (fits(cur)) {
    answer = cur;
  } else {
    for (int d = 0; d < kVolumes && answer == -1; ++d)
      if (fits(groupVolumes[group][d])) answer = groupVolumes[group][d];
  }
  if (answer != -1 && answer != cur) {
    if (theQD6 != nullptr)
      theQD6->SwitchVolume(group, answer);
    else
      SwitchVolume(group, answer);
  }
  return answer;
}

AudioFile* RealQD6B::GetNewFile(FileID* id, int track, unsigned long bytes, int rate,
                                int bytesPerSample) {
  int const group = Track2Group(track);
  int v = -1;
  // With a known size the best volume is searched and may be switched. Size 0 takes the group's
  // volume as it is, without looking at its free space.
  if (bytes != 0) {
    v = GetBestVolume(group, bytes);
    if (v < 0) {
      Printf("No space in group %c for %08xH bytes", 'A' + group, static_cast<unsigned>(bytes));
      if (id != nullptr) *id = FileID();
      return nullptr;
    }
  } else {
    v = Group2Volume(group);
  }
  return GetNewVolumeFile(v, id, track, bytes, rate, bytesPerSample, SampleNumber::ZeroBias());
}

AudioFile* RealQD6B::GetNewVolumeFile(int v, FileID* id, int track, unsigned long bytes, int rate,
                                      int bytesPerSample, SampleNumber time) {
  if (IsId(v) && volumes[v] != nullptr && audioDirs[v] != nullptr) {
    Directory* const dir = audioDirs[v];
    // The final name depends on the entry's index, which is known only once the entry exists, so
    // it is created under a placeholder name and renamed below.
    DirEntry* const e = dir->CreateEntry("00000000.SND", 0);
    if (e == nullptr) {
      Printf("CAN'T CREATE EMPTY FILE");
    } else {
      int const n = dir->EntryIndex(e);
      FileID made;
      int const group = theQD6 != nullptr ? theQD6->Volume2Group(v) : Volume2Group(v);
      int const disk = theQD6 != nullptr ? theQD6->Volume2Disk(v) : Volume2Disk(v);
      made.GroupID(static_cast<unsigned long>(group));
      made.DiskID(static_cast<unsigned long>(disk));
      made.FileNum(static_cast<unsigned long>(n));
      char name[16];
      // Eight hex digits, the extension and the terminator take 13 of the 16 bytes.
      std::snprintf(name, sizeof name, "%08lx.SND", made.ID());
      dir->Pattern(e, name);
      if (id != nullptr) *id = made;
      if (e != dir->Entry(n))
        AssertFailedLine("entry == audioDirs[ volID ]->Entry( e )", __FILE__, __LINE__, 0);
      auto* f = new AudioFile(volumes[v], dir, e);
      char description[kDescriptionBytes] = {};
      Describe(description, 0, track, time);
      // A rate or sample width of 0 means the current setting, taken from the hook or, without
      // one, from the engine's own default.
      if (rate == 0)
        rate =
            fileHooks.sampleRate != nullptr ? fileHooks.sampleRate() : static_cast<int>(SongRate());
      if (bytesPerSample == 0)
        bytesPerSample = fileHooks.bytesPerSample != nullptr ? fileHooks.bytesPerSample()
                                                             : FileSystem::ByteRatio();
      f->CreateBWAVHeader(static_cast<unsigned long>(n), rate, bytesPerSample,
                          static_cast<unsigned long long>(time.Unbias()), 0, bytes, track, 0,
                          description);
      return f;
    }
  }
  return QD6::GetNewFile(id, track, bytes, rate, bytesPerSample);
}

// Project 0 stands for the current project. Without a describe hook the buffer is not touched,
// which is why the callers clear it first.
void RealQD6B::Describe(char* description, int project, int track, SampleNumber time) const {
  if (project == 0 && fileHooks.curProject != nullptr) project = fileHooks.curProject();
  if (fileHooks.describe != nullptr)
    fileHooks.describe(description, kDescriptionBytes, project, track, time);
}

// Makes a new AudioFile object on each successful call. An id whose volume, folder or entry is
// missing goes to the base class.
AudioFile* RealQD6B::GetFile(FileID id) {
  int const v = theQD6 != nullptr ? theQD6->File2Volume(id) : File2Volume(id);
  if (IsId(v) && volumes[v] != nullptr && audioDirs[v] != nullptr) {
    if (DirEntry* const e = GetEntry(audioDirs[v], static_cast<int>(id.FileNum())))
      return new AudioFile(volumes[v], audioDirs[v], e);
  }
  if (MORVU_superDebugFlag != 0)
    Printf("GetFile: INVALID FILE=%08xH", static_cast<unsigned>(id.ID()));
  return QD6::GetFile(id);
}

void RealQD6B::UpdateFileInfo(AudioFile* file, unsigned long first, unsigned long second,
                              SampleNumber time, int track, int project, int extra, int quiet) {
  // Volumes without native Broadcast-WAV have no header to change here. The quiet flag also keeps
  // the project from being marked as changed.
  if (file == nullptr || file->Volume() == nullptr || !file->Volume()->IsNativeBWAV()) return;
  char description[kDescriptionBytes] = {};
  Describe(description, project, track, time);
  if (quiet == 0 && fileHooks.projectDirty != nullptr) fileHooks.projectDirty();
  unsigned long long const reference =
      !time.IsInvalid() ? static_cast<unsigned long long>(time.Unbias()) : 0;
  file->UpdateBWAVHeader(reference, second, first, track, extra, description, quiet);
}

// Removing the entry gives the folder's own status, but an id that leads to no file returns 0 as
// well, so the result alone does not show that something was deleted.
int RealQD6B::DeleteFile(FileID id, int quiet) {
  int const v = theQD6 != nullptr ? theQD6->File2Volume(id) : File2Volume(id);
  if (!IsId(v) || volumes[v] == nullptr || audioDirs[v] == nullptr) return 0;
  Directory* const dir = audioDirs[v];
  int const n = static_cast<int>(id.FileNum());
  if (DirEntry* const e = GetEntry(dir, n)) return dir->RemoveEntry(e, 1);
  if (quiet == 0 || n >= dir->EntryCount())
    Printf("Can't delete %08x.SND", static_cast<unsigned>(id.ID()));
  return 0;
}

void RealQD6B::UpdateDiskFull(int n) {
  // A dialog may reset a volume meanwhile: that runs under the same lock.
  // The tick's pass (n 0) only tries it, as the free count it reads does:
  // the boards' messages are read right after it, and a tick that waited
  // behind another task's file work left them without play lists. A busy
  // lock skips the pass; the next tick makes it.
  RTXSemaphoreBlock lock(FileSystem::SyncSem(), n != 0 ? 0 : 100);
  if (lock.NotLockedFlag() < 0) return;  // busy
  long long figure[kGroups] = {};
  long long const reserve = static_cast<long long>(ReservedDiskSpace());
  for (int id = 0; id < kVolumes; ++id) {
    int const g = volumeGroup[id];
    if (volumes[id] == nullptr || g == -1 || groups[g].installed == 0) continue;
    // The reserve counts per disk: two disks with 5000 and 4000 KB free and a reserve of 1000 give
    // their group 7000.
    long long const a = volumes[id]->FreeKBytes(n) - reserve;
    if (a > 0)
      figure[g] += a;
    else
      figure[g] = -1;
  }
  for (int g = 0; g < kGroups; ++g) {
    if (figure[g] == -1) continue;
    groups[g].freeKBytes = figure[g] > 0 ? static_cast<unsigned long>(figure[g]) : 0;
    bool const anyOut = !(outOfSpaceMask & GroupMask(g)).IsZero();
    if (groups[g].installed != 0 && !anyOut && figure[g] <= 0) {
      outOfSpaceMask |= GroupMask(g);
    } else if (anyOut && figure[g] > 0) {
      // The group was marked full and has room again, so its tracks leave the mask before
      // MoreClusts runs for it.
      outOfSpaceMask &= ~GroupMask(g);
      MoreClusts(static_cast<unsigned char>(g), 1);
    }
  }
}

// Keeps the disk number and translates the raw cluster through that volume. The disk number is
// used as a volume id here; when no volume is found the cluster comes back unchanged after the
// assertion is logged.
ClusterID RealQD6B::Logical(ClusterID c) const {
  int const d = static_cast<int>(c.DiskID());
  FileVolume* const v = Volume(d);
  if (v == nullptr) {
    AssertFailedLine("volume of the cluster", __FILE__, __LINE__, 0);
    return c;
  }
  return ClusterID(static_cast<unsigned long>(d), v->LogicalCluster(c.RawCluster()));
}
