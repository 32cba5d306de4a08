// The marks of audio files (in use, owner project, sample width) kept in
// their folder entries, and the whole-disk operations built on them:
// sharing, reclaiming space, portable disks, name conversion and erasing.
// Controller task only.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

namespace {

// ClearBits turns this code into success, while MarkRegion starts from it and keeps it until the
// region's folder entry is found.
constexpr int kFileNotFound = 23;
// Both owner bytes at 0xFF. An owner numbered 0xFFFF could not be told from a shared file, so no
// project may use that number.
constexpr unsigned kShared = 0xFFFF;

// High byte first: bytes 1 and 2 stand for owner 258. The answer means something only while the
// archive bit is set, since that bit is what marks the file as in use.
unsigned Owner(DirEntry const* e) { return e->Extra(1) * 256u + e->Extra(2); }

// The file id an audio file's name carries; false when it is no number.
bool NameID(DirEntry const* e, unsigned long* id) {
  char name[9] = {};
  // The eight name characters carry no terminator of their own; the ninth, zeroed byte ends the
  // string for sscanf.
  std::memcpy(name, e->Name(), 8);
  // Reading stops at the first character that is no hex digit, so the blanks padding a short name
  // do no harm: "12AB    " gives 0x12AB. A name that merely begins with hex digits is accepted
  // too.
  return std::sscanf(name, " %lx ", id) == 1;
}

// Pads to eight hex digits, so 0x1A becomes "0000001a". The buffer needs at least nine characters,
// or the name is cut short.
void BaseName(char* out, size_t size, unsigned long id) { std::snprintf(out, size, "%08lx", id); }

}  // namespace

FileID RealQD6B::RegionFile(Region const* region) const {
  return region != nullptr && fileHooks.regionFile != nullptr ? fileHooks.regionFile(region)
                                                              : FileID();
}

// Without a map or a hook nothing is recorded, so callers may rename files with a null map.
void RealQD6B::MapFile(FileMap* map, unsigned long oldID, unsigned long newID) {
  if (map != nullptr && fileHooks.mapFile != nullptr) fileHooks.mapFile(map, oldID, newID);
}

// Clearing a bit of every file matching a pattern: a folder without files
// has nothing to clear, which is no failure.
static int ClearBits(FileVolume* v, char const* pattern) {
  int const s = v->AttribFile(pattern, DirEntry::kArchive, 0);
  return s == kFileNotFound ? 0 : s;
}

// Starts a new marking round: it takes away the archive bits that MarkRegion sets for files in
// use, then the owner and width bytes. The first error is the one returned, but the loop still
// visits the remaining volumes.
int RealQD6B::ClearMarks() {
  int s = 0;
  FileVolume* const save = SaveVolume();
  if (save != nullptr && ProjectDir(save->VolumeID()) != nullptr)
    s = ClearBits(save, "\\PROJECTS\\*.*");
  for (int id = 0; id < kVolumes; ++id) {
    if (volumes[id] == nullptr || audioDirs[id] == nullptr) continue;
    int const r = ClearBits(volumes[id], "\\AUDIO\\*.*");
    if (s == 0) s = r;
    if (s != 0) continue;  // later volumes only lose their archive bits
    Directory* const dir = audioDirs[id];
    for (int j = 0; j < dir->EntryCount(); ++j) {
      DirEntry* const e = dir->Entry(j);
      if (e == nullptr || !e->IsExtraUsed()) continue;
      // MarkRegion writes the width only for some formats, so an old width left here could outlive
      // the round it belonged to.
      e->ResetExtra();
      dir->SetDirty(e);
    }
  }
  return s;
}

// Call once per region after ClearMarks. The first region to reach a file sets the archive bit and
// stores its owner; a later region with another owner turns the owner into kShared. Owner 5 stores
// 0 and 5, a second region of owner 5 changes nothing, and one of owner 7 leaves 0xFF and 0xFF.
int RealQD6B::MarkRegion(Region* region, int format, int owner, ClusterMap* map) {
  int s = kFileNotFound;
  FileID const file = RegionFile(region);
  int const v = theQD6 != nullptr ? theQD6->File2Volume(file) : File2Volume(file);
  if (Volume(v) != nullptr && AudioDir(v) != nullptr) {
    Directory* const dir = audioDirs[v];
    // The file number serves as the index of the folder entry, so the entry is found whatever its
    // name says. ConvertAll's second pass brings names and positions into line.
    if (DirEntry* const e = GetEntry(dir, static_cast<int>(file.FileNum()))) {
      s = 0;
      if (e->IsArchive()) {
        if (Owner(e) != static_cast<unsigned>(owner)) {
          e->Extra(1, 0xFF);
          e->Extra(2, 0xFF);
        }
      } else {
        e->Attrib(static_cast<unsigned char>(e->Attrib() | DirEntry::kArchive));
        e->Extra(1, static_cast<unsigned char>((owner >> 8) & 0xFF));
        e->Extra(2, static_cast<unsigned char>(owner & 0xFF));
        dir->SetDirty(e);
      }
      // Other formats leave the width byte as it was.
      if (format == 0) e->Extra(0, 16);
      if (format == 2) e->Extra(0, 24);
    }
  }
  if (s != 0) Printf("MarkFile( %08x ): FILE NOT FOUND!", static_cast<unsigned>(file.ID()));
  if (s == 0 && map != nullptr && fileHooks.markClusters != nullptr)
    s = fileHooks.markClusters(map, region);
  return s;
}

// Relies on a finished marking round: the library bit in each name is made to agree with the owner
// bytes. An unmarked file counts as not shared and loses the bit.
int RealQD6B::MapSharedFiles(FileMap* map) {
  for (int id = 0; id < kVolumes; ++id) {
    if (volumes[id] == nullptr || audioDirs[id] == nullptr) continue;
    Directory* const dir = audioDirs[id];
    // The first two entries of a FAT subfolder are "." and "..", which name no audio.
    for (int j = 2; j < dir->EntryCount(); ++j) {
      DirEntry* const e = GetEntry(dir, j);
      unsigned long old = 0;
      if (e == nullptr || !NameID(e, &old)) continue;
      bool const shared = e->IsArchive() && Owner(e) == kShared;
      FileID now(old);
      if (now.IsLib() && !shared) now.LibBit(0);
      if (!now.IsLib() && shared) now.LibBit(1);
      if (now.ID() == old) continue;
      Printf("MapFiles: %08x.SND -> %08x.SND [File is now %s]", static_cast<unsigned>(old),
             static_cast<unsigned>(now.ID()), shared ? "shared" : "local");
      char name[12];
      BaseName(name, sizeof name, now.ID());
      dir->NameEntry(e, name);
      MapFile(map, old, now.ID());
    }
  }
  return 0;
}

// Makes one region's file a library file ahead of any marking round. A file that is already
// shared, or that cannot be found, leaves the region untouched and still returns 0.
int RealQD6B::ShareRegion(Region* region, FileMap* map) {
  FileID const file = RegionFile(region);
  if (file.IsLib()) return 0;
  int const v = theQD6 != nullptr ? theQD6->File2Volume(file) : File2Volume(file);
  if (Volume(v) == nullptr || AudioDir(v) == nullptr) return 0;
  DirEntry* const e = GetEntry(audioDirs[v], static_cast<int>(file.FileNum()));
  if (e == nullptr) return 0;
  FileID shared(file);
  shared.LibBit(1);
  // The region is pointed at the shared id before the name is checked, because several regions can
  // use one file. The first call renames it; a later one finds the bit already in the name and
  // returns with only its region changed, so the map gets the rename once.
  if (fileHooks.setRegionFile != nullptr) fileHooks.setRegionFile(region, shared);
  unsigned long named = 0;
  if (NameID(e, &named) && FileID(named).IsLib()) return 0;
  Printf("ShareRegion: %08x.SND -> %08x.SND", static_cast<unsigned>(file.ID()),
         static_cast<unsigned>(shared.ID()));
  char name[12];
  BaseName(name, sizeof name, shared.ID());
  audioDirs[v]->NameEntry(e, name);
  MapFile(map, file.ID(), shared.ID());
  return 0;
}

// Counts marked files only, each as its sectors plus one: files of 10 and 0 sectors give 11 + 1 =
// 12.
int RealQD6B::BlockCount() const {
  int blocks = 0;
  for (int id = 0; id < kVolumes; ++id) {
    Directory* const dir = theQD6 != nullptr ? theQD6->AudioDir(id) : AudioDir(id);
    if (dir == nullptr) continue;
    for (int j = 0; j < dir->EntryCount(); ++j) {
      DirEntry* const e = dir->Entry(j);
      if (e != nullptr && !e->IsEmpty() && !e->IsLongFilename() && e->IsArchive())
        blocks += static_cast<int>(e->SectorCount()) + 1;
    }
  }
  return blocks;
}

// Needs a fresh marking round. Files in use lose their mark and keep their name, unused ones get
// an extension that ConvertAll later turns back. As the marks are used up, a second run without
// marking again would set aside every remaining .SND file.
int RealQD6B::MakePortable() {
  int s = 0;
  for (int id = 0; id < kVolumes && s == 0; ++id) {
    if (volumes[id] == nullptr || audioDirs[id] == nullptr) continue;
    Directory* const dir = audioDirs[id];
    DirMatch match(dir, "*.SND", 0, true);
    for (DirEntry* e = match.FindFirst(0); e != nullptr; e = match.FindNext(0)) {
      if (e->IsArchive()) {
        e->Attrib(static_cast<unsigned char>(e->Attrib() & ~DirEntry::kArchive));
      } else {
        char name[16];
        e->MakeFilename(name);
        Printf("Rename %s", name);
        e->Ext(".~ND");  // set aside
      }
      dir->SetDirty(e);
    }
    s = volumes[id]->Update(0);
  }
  return s;
}

// Works in two passes. The first gives short names a full id and brings back files that
// MakePortable set aside; the second makes each id agree with the group, disk and folder position
// where the file now lies. The second must come last, so that the files brought back are
// renumbered too.
int RealQD6B::ConvertAll(FileMap* map) {
  int s = 0;
  for (int id = 0; id < kVolumes && s == 0; ++id) {
    if (volumes[id] == nullptr || audioDirs[id] == nullptr) continue;
    Directory* const dir = audioDirs[id];
    DirMatch old(dir, "??????.SND", 0, true);
    for (DirEntry* e = old.FindFirst(0); e != nullptr && s == 0; e = old.FindNext(0)) {
      unsigned long number = 0;
      if (!NameID(e, &number)) continue;
      FileID made;
      // A short name holds only a number; group and disk come from the volume the file is found
      // on.
      made.GroupID(static_cast<unsigned long>(Volume2Group(id)));
      made.DiskID(static_cast<unsigned long>(Volume2Disk(id)));
      made.FileNum(number);
      char name[16];
      std::snprintf(name, sizeof name, "%08lx.SND", made.ID());
      s = dir->RenameEntry(e, name);
      if (s != 0) Printf("Can't rename '%s' [%04xH]", name, static_cast<unsigned>(s));
    }
    if (s != 0) break;
    DirMatch aside(dir, "*.~ND", 0, true);
    for (DirEntry* e = aside.FindFirst(0); e != nullptr; e = aside.FindNext(0)) {
      char name[16];
      e->MakeFilename(name);
      Printf("Rename %s", name);
      e->Ext(".SND");
      dir->SetDirty(e);
    }
    s = volumes[id]->Update(0);
  }
  for (int id = 0; id < kVolumes && s == 0; ++id) {
    if (volumes[id] == nullptr || audioDirs[id] == nullptr) continue;
    Directory* const dir = audioDirs[id];
    for (int j = 2; j < dir->EntryCount(); ++j) {
      DirEntry* const e = dir->Entry(j);
      if (e == nullptr || e->IsEmpty()) continue;
      char name[16];
      e->MakeFilename(name);
      if (e->IsLongFilename()) {
        // The 32 bytes are one FAT folder entry. FAT reads a zero first byte as the end of the
        // folder, so the entry is marked empty after the wipe.
        std::memset(e, 0, 32);
        e->MakeEmpty();
        dir->SetDirty(e);
        continue;
      }
      if (!e->IsNormal() || std::strncmp(e->Ext(), "SND", 3) != 0) {
        Printf("Skipping '%s'", name);
        continue;
      }
      unsigned long value = 0;
      // sscanf reports 1 once the number is read, whether or not ".SND" follows; the extension was
      // settled by the test above.
      if (std::sscanf(name, "%lx.SND", &value) != 1) {
        Printf("sscanf() failed on '%s'", name);
        continue;
      }
      FileID const was(value);
      int const group = Volume2Group(id);
      int const disk = Volume2Disk(id);
      if (was.FileNum() == static_cast<unsigned long>(j) &&
          static_cast<int>(was.GroupID()) == group && static_cast<int>(was.DiskID()) == disk)
        continue;
      // Copying the old id keeps its remaining parts, the library bit among them. A file numbered
      // 9 in entry 5 becomes number 5, and the map records the change.
      FileID now(was);
      now.GroupID(static_cast<unsigned long>(group));
      now.DiskID(static_cast<unsigned long>(disk));
      now.FileNum(static_cast<unsigned long>(j));
      char base[12];
      BaseName(base, sizeof base, now.ID());
      dir->NameEntry(e, base);
      MapFile(map, was.ID(), now.ID());
    }
  }
  return s;
}

// Keeps the two SYSTEM files and PROJ1 to PROJ999 with .TXT or .BIN, and removes other normal
// files. PROJ007.TXT reads as 7 and stays; PROJ0.TXT, PROJ1000.BIN and PROJ12.BAK go.
int RealQD6B::CleanupProjects() {
  for (int id = 0; id < kVolumes; ++id) {
    if (volumes[id] == nullptr || projectDirs[id] == nullptr) continue;
    Directory* const dir = projectDirs[id];
    DirMatch match(dir, "*.*", DirMatch::kNormal, true);
    for (DirEntry* e = match.FindFirst(0); e != nullptr; e = match.FindNext(0)) {
      char name[16];
      e->MakeFilename(name);
      if (std::strcmp(name, "SYSTEM.TXT") == 0 || std::strcmp(name, "SYSTEM.BIN") == 0) continue;
      int number = 0;
      if (std::strncmp(name, "PROJ", 4) == 0 && std::sscanf(name, "PROJ%d", &number) == 1 &&
          number >= 1 && number <= 999 &&
          (std::strstr(name, ".TXT") != nullptr || std::strstr(name, ".BIN") != nullptr))
        continue;
      Printf("Deleting \\PROJECTS\\%s ...", name);
      dir->RemoveEntry(e, 1);
    }
    volumes[id]->Update(0);
  }
  return 0;
}

int RealQD6B::EraseAll() {
  for (int id = 0; id < kVolumes; ++id) {
    FileVolume* const v = volumes[id];
    if (v == nullptr) continue;
    v->RemoveFile("\\AUDIO\\*.*");
    v->RemoveFile("\\PROJECTS\\*.*");
    v->RemoveFile("\\RECOVERY\\*.*");
    if (audioDirs[id] == nullptr) continue;
    // The engine gives up its hold on the folder before the folder itself is removed and made
    // anew.
    ReleaseDir(&audioDirs[id]);
    v->RemoveDir("\\AUDIO", 1, false);
    if (v->CreateDir("\\AUDIO", DirEntry::kHidden, false) != 0) continue;
    // This search serves to obtain the new folder's Directory. The match is local while the engine
    // keeps the folder, hence the engine's own lock on it.
    DirMatch match;
    if (v->InitFindFirst(&match, "\\AUDIO\\*.SND", 0) != 0 || match.Dir() == nullptr) continue;
    audioDirs[id] = match.Dir();
    audioDirs[id]->AnAudioDir(1);
    audioDirs[id]->IncLockCount();
  }
  return theQD6 != nullptr ? theQD6->ReclaimSpace() : ReclaimSpace();
}

// Deletes every .SND file without an archive bit, so a complete marking round must come first. The
// bits of the files kept are cleared on the way, and another call without new marks would delete
// those as well.
int RealQD6B::ReclaimSpace() {
  outOfSpaceMask.ClearAllTracks();
  int s = 0;
  for (int id = 0; id < kVolumes && s == 0; ++id) {
    FileVolume* const v = volumes[id];
    if (v == nullptr || audioDirs[id] == nullptr) continue;
    Directory* const dir = audioDirs[id];
    bool failed = false;
    DirMatch match(dir, "*.SND", 0, true);
    for (DirEntry* e = match.FindFirst(0); e != nullptr && !failed; e = match.FindNext(0)) {
      if (e->IsArchive()) {
        e->Attrib(static_cast<unsigned char>(e->Attrib() & ~DirEntry::kArchive));
        continue;
      }
      char name[16];
      e->MakeFilename(name);
      // Size and id are read while the entry still describes the file, for the messages after its
      // removal.
      unsigned long const bytes = e->Size();
      unsigned long named = 0;
      NameID(e, &named);
      int const r = dir->RemoveEntry(e, 1);
      if (r == 0) {
        Printf("ReclaimSpace: Delete %s [%x]", name, static_cast<unsigned>(bytes));
      } else {
        Printf("RealQD6B::ReclaimSpace(): %s[%08x] (%9d bytes) = %04xH [%s]", name,
               static_cast<unsigned>(named), static_cast<int>(bytes), static_cast<unsigned>(r),
               ErrorText(r));
        s = r;
        failed = true;
      }
    }
    // Leaves before lost clusters are freed and the volume is updated; the error in s also keeps
    // the last loop from running.
    if (failed) break;
    // Clusters that no file reaches (a kill between a table write and the
    // folder writes of an update leaves them, as it does during an import)
    // are unused space too.
    if (auto* const fat = dynamic_cast<Fat32Volume*>(v)) fat->FreeLostClusters();
    s = v->Update(0);
    int const g = volumeGroup[id];
    // Only a volume below the group's current one qualifies, and only with more free space than
    // the reserve: a group recording on volume 3 may return to 1 but not move to 5. A volumeGroup
    // of -1 belongs to no group.
    if (s == 0 && g != -1 &&
        id<groups[g].volume&& static_cast<unsigned long>(v->FreeKBytes(1))> ReservedDiskSpace()) {
      // Recording goes back to the earlier disk of the group.
      if (theQD6 != nullptr)
        theQD6->SwitchVolume(g, id);
      else
        SwitchVolume(g, id);
      s = MoreClusts(static_cast<unsigned char>(g), 1);
    }
  }
  for (int g = 0; g < kGroups && s == 0; ++g)
    if (groups[g].installed != 0) s = MoreClusts(static_cast<unsigned char>(g), 1);
  return s;
}
