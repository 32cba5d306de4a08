// Cluster and chain maps: which clusters of each audio file the regions of
// the projects use, and trimming files down to the runs in use.
#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "FileID.h"
#include "RTXDebug.h"
#include "control/inc/ClusterMap.h"
#include "engine/QD6.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/FileMap.h"
#include "model/Region.h"
#include "model/RegionList.h"

namespace {

AudioFile* EngineNewVolumeFile(int volume, FileID* id) {
  auto* disks = dynamic_cast<RealQD6B*>(theQD6);
  return disks != nullptr ? disks->GetNewVolumeFile(volume, id, 0, 0, 0, 0, SampleNumber(0))
                          : nullptr;
}

// Leaves the flattened-project mark alone (the last argument).
void EngineUpdateFileInfo(AudioFile* file, unsigned long bytes, SampleNumber const& start) {
  if (auto* disks = dynamic_cast<RealQD6B*>(theQD6))
    disks->UpdateFileInfo(file, bytes, 0, start, 0, 0, 0, 1);
}

constexpr unsigned kLibBit = 1u << FileID::kLibShift;

unsigned Id(FileID id) { return static_cast<unsigned>(id.ID()); }

// The engine's volume number (0 to 9) of a mounted volume; -1 when none.
int VolumeNumber(FileVolume* volume) {
  for (int v = 0; v < 10; v++)
    if (theQD6->Volume(v) == volume) return v;
  return -1;
}

}  // namespace

ClusterMap::Engine ClusterMap::engine = {EngineNewVolumeFile, EngineUpdateFileInfo};

namespace {

// The engine's file marking hands each region with a map to the map.
bool const M_markHookInstalled = [] {
  if (RealQD6B::fileHooks.markClusters == nullptr)
    RealQD6B::fileHooks.markClusters = [](ClusterMap* map, Region const* region) {
      return map->MarkRegion(region);
    };
  RegionList::SetClusterMarker(
      [](ClusterMap* map, Region const* region) { return map->MarkRegion(region); });
  return true;
}();

}  // namespace

// ---- ChainMap -------------------------------------------------------------------------

ChainMap::~ChainMap() {
  if (clusterCount > 1) delete[] clusters;
}

uint32_t ChainMap::Entry(int i) const { return i >= 0 && i < clusterCount ? Entries()[i] : 0; }

int ChainMap::CreateMap(FileID id) {
  AudioFile* f = theQD6->GetFile(id);
  unsigned long const first = f != nullptr ? f->FirstAudioCluster() : 0;
  int status = 0;
  if (first == 0 || f->IsValidCluster(first) == 0) {
    Printf("ChainMap::CreateMap( fid=%08xH ) not found", Id(id));
    delete f;
    if (clusterCount > 1) delete[] clusters;
    clusters = nullptr;
    file = id;
    clusterCount = 0;
    return 0;
  }
  unsigned long count = f->Dir() != nullptr ? f->Dir()->ClusterCount(f->Entry()) : 0;
  if (count == 0) Printf("ASSERT: clusterCount");
  uint32_t* array = nullptr;
  if (count > 1) {
    array = new (std::nothrow) uint32_t[count];
    if (array == nullptr) {
      Printf("ChainMap::CreateMap - no memory for cluster array");
      status = ERR_NO_MEMORY;
    } else {
      std::memset(array, 0, count * sizeof *array);
      unsigned long c = first;
      for (unsigned long i = 0; i < count; i++) {
        if (f->IsValidCluster(c) == 0) {
          Printf("ChainMap::CreateMap cluster %d is invalid", static_cast<int>(i));
          status = ERR_INVALID_CLUSTER;
          break;
        }
        array[i] = static_cast<uint32_t>(c) & kClusterMask;
        c = f->NextCluster(c, 1);
      }
    }
  }
  delete f;
  if (status != 0) {
    delete[] array;
    return status;
  }
  if (clusterCount > 1) delete[] clusters;
  file = id;
  clusterCount = static_cast<int32_t>(count);
  clusters = array;
  single = count == 1 ? static_cast<uint32_t>(first) & kClusterMask : 0;
  return 0;
}

int ChainMap::MarkUsedClusters(Region const* region) {
  long long const c = region->StartClusterOffset();
  long long const n = region->ClusterCount();
  int status = 0;
  if (clusterCount > 1) {
    long long marked = n;
    if (c + n > clusterCount) {
      marked = clusterCount - c;
      if (marked < 0) marked = 0;
      Printf("Mark(BadRegion) F%08x:S%09llx:O%09llx:L%09llx rOff=%04x r#=%04x c#=%04x n#=%04x",
             Id(region->File()),
             static_cast<unsigned long long>(region->StartSample().Unbias().Sample()),
             static_cast<unsigned long long>(region->FileOffset().Sample()),
             static_cast<unsigned long long>(region->Length().Sample()), static_cast<unsigned>(c),
             static_cast<unsigned>(n), static_cast<unsigned>(clusterCount),
             static_cast<unsigned>(marked));
      status = ERR_FILE_NOT_FOUND;
    }
    for (long long i = c; i < c + marked; i++) clusters[i] |= USED_MASK;
  } else if (clusterCount == 1) {
    single |= USED_MASK;
    if (c != 0 || n > 1) {
      Printf("Mark(BadRegion) F%08x:S%09llx:O%09llx:L%09llx rOff=%04x r#=%04x c#=SINGLE!",
             Id(region->File()),
             static_cast<unsigned long long>(region->StartSample().Unbias().Sample()),
             static_cast<unsigned long long>(region->FileOffset().Sample()),
             static_cast<unsigned long long>(region->Length().Sample()), static_cast<unsigned>(c),
             static_cast<unsigned>(n));
      status = ERR_FILE_NOT_FOUND;
    }
  }
  return status;
}

void ChainMap::AddTrim(FileMap* fileMap, FileID newID, int count, int offset) const {
  Printf("Trim: AddPartialMap of OldID=%08xH NewID=%08xH ClusterOffset=%04xH ClusterCount=%04xH",
         Id(file), Id(newID), static_cast<unsigned>(offset), static_cast<unsigned>(count));
  fileMap->AddPartial(file.ID(), newID.ID(), static_cast<unsigned long>(offset),
                      static_cast<unsigned long>(count));
}

int ChainMap::TrimUsedClusters(FileMap* fileMap, int trimShared) {
  if (file.IsLib() && trimShared == 0) return 0;
  if (clusterCount == 1 && (single & USED_MASK) == 0)
    Printf("ASSERT: ( uint32 )clusters & USED_MASK");
  if (clusterCount <= 1) return 0;
  int used = 0;
  for (int i = 0; i < clusterCount; i++)
    if ((clusters[i] & USED_MASK) != 0) used++;
  if (used == clusterCount) return 0;
  if (used == 0) {
    Printf("Trim: UNEXPECTED DELETE OF %08x.SND!", Id(file));
    return 0;
  }
  Printf("Trim: %08x.SND can be trimmed by %04xH clusters", Id(file),
         static_cast<unsigned>(clusterCount - used));

  AudioFile* current = theQD6->GetFile(file);
  if (current == nullptr) {
    Printf("Trim: FILE %08x.SND NOT FOUND!", Id(file));
    return ERR_FILE_NOT_FOUND;
  }
  unsigned long const head = current->FirstAudioCluster();
  if (head == 0 || current->IsValidCluster(head) == 0) {
    delete current;
    return ERR_FILE_NOT_FOUND;
  }
  FileVolume* const volume = current->Volume();
  long long base = 0;
  if (volume != nullptr && volume->IsNativeBWAV() && current->Dir() != nullptr)
    base = current->Dir()->GetBWAVHeaderStartSample(current->BWAVHeaderCluster());
  unsigned long const bytesPerCluster =
      volume != nullptr ? volume->BytesPerAudioCluster() : FileSystem::BytesPerCluster();
  long long const samplesPerCluster = FileSystem::SamplesPerCluster(FileSystem::ByteRatio());
  FileID currentID = file;

  int status = 0;
  int j = 0;
  while (status == 0 && j < clusterCount) {
    while (j < clusterCount && (clusters[j] & USED_MASK) == 0) {
      current->FreeCluster(clusters[j] & kClusterMask);
      j++;
    }
    if (j >= clusterCount) {
      // Only a new file made for a later run can end up empty here.
      DirEntry* e = current->Entry();
      if (e != nullptr && (e->Size() != 0 || current->FirstAudioCluster() != 0)) {
        Printf("Trim: UNEXPECTED CHAIN SIZE RESET");
        current->Size(0);
        current->FirstAudioCluster(0);
      }
      if (current->Dir() != nullptr && e != nullptr) current->Dir()->RemoveEntry(e, 1);
      break;
    }
    int const s = j;
    unsigned long const runFirst = clusters[j] & kClusterMask;
    while (j < clusterCount && (clusters[j] & USED_MASK) != 0) {
      clusters[j] &= ~USED_MASK;
      j++;
    }
    int const r = j - s;
    current->FirstAudioCluster(runFirst);
    current->LastAudioCluster(clusters[j - 1] & kClusterMask);
    current->Size(static_cast<unsigned long>(r) * bytesPerCluster);
    if (DirEntry* e = current->Entry()) {
      e->Attributes(static_cast<unsigned char>(e->Attributes() | 0x20));
      e->Extra(0, static_cast<unsigned char>(FileSystem::ByteRatio() * 8));
    }
    if (ClusterMap::engine.updateFileInfo != nullptr)
      ClusterMap::engine.updateFileInfo(current, static_cast<unsigned long>(r) * bytesPerCluster,
                                        SampleNumber(base + s * samplesPerCluster));
    if (current->Dir() != nullptr && current->Entry() != nullptr)
      current->Dir()->SetDirty(current->Entry());
    AddTrim(fileMap, currentID, r, s);
    if (j >= clusterCount) break;

    delete current;
    current = nullptr;
    FileID made;
    int const v = VolumeNumber(volume);
    if (v >= 0 && ClusterMap::engine.newVolumeFile != nullptr)
      current = ClusterMap::engine.newVolumeFile(v, &made);
    if (current == nullptr) {
      Printf("Trim: PUKE! The disk is full!");
      status = ERR_DISK_FULL;
      break;
    }
    if (file.IsLib()) {
      made = FileID(made.ID() | kLibBit);
      char name[16];
      std::snprintf(name, sizeof name, "%08lx", made.ID());
      if (current->Dir() != nullptr && current->Entry() != nullptr)
        current->Dir()->NameEntry(current->Entry(), name);
    }
    currentID = made;
  }
  delete current;
  return status;
}

void ChainMap::Dump(char const* label) const {
  Printf("Trim: FID=%08xH ClusterCount=%04xH %s", Id(file), static_cast<unsigned>(clusterCount),
         label != nullptr ? label : "");
  for (int i = 0; i < clusterCount; i++) {
    uint32_t const e = Entries()[i];
    Printf("Trim: %04x: %08xH %s", static_cast<unsigned>(i),
           static_cast<unsigned>(e & kClusterMask), (e & USED_MASK) != 0 ? "" : "unused");
  }
}

// ---- ChainBlock ----------------------------------------------------------------------

ChainMap* ChainBlock::FindFile(FileID id) {
  for (int i = 0; i < used; i++)
    if (maps[i].File().ID() == id.ID()) return &maps[i];
  return nullptr;
}

ChainMap* ChainBlock::AddFile(FileID id) {
  if (IsFull()) {
    Printf("ChainBlock::AddFile() BLOCK IS FULL!");
    return nullptr;
  }
  ChainMap* const map = &maps[used];
  if (map->CreateMap(id) != 0) return nullptr;
  used++;
  return map;
}

int ChainBlock::TrimFiles(FileMap* fileMap, int trimShared) {
  int status = 0;
  for (int i = 0; status == 0 && i < used; i++)
    status = maps[i].TrimUsedClusters(fileMap, trimShared);
  return status;
}

void ChainBlock::FreeDataChain() {
  ChainBlock* b = this;
  while (b != nullptr) {
    ChainBlock* const after = b->next;
    delete b;
    b = after;
  }
}

// ---- ClusterMap ----------------------------------------------------------------------

ClusterMap::~ClusterMap() {
  if (first != nullptr) first->FreeDataChain();
  first = nullptr;
  files = 0;
}

ChainMap* ClusterMap::FindFile(FileID id) {
  for (ChainBlock* b = first; b != nullptr; b = b->Next())
    if (ChainMap* m = b->FindFile(id)) return m;
  return nullptr;
}

ChainMap* ClusterMap::AddFile(FileID id) {
  if (first == nullptr || first->IsFull()) {
    ChainBlock* const block = new (std::nothrow) ChainBlock(first);
    if (block == nullptr) {
      Printf("ClusterMap: NULL CHAIN BLOCK!");
      return nullptr;
    }
    first = block;
  }
  ChainMap* const map = first->AddFile(id);
  if (map != nullptr) files++;
  return map;
}

int ClusterMap::MarkRegion(Region const* region) {
  ChainMap* map = FindFile(region->File());
  if (map == nullptr) map = AddFile(region->File());
  if (map == nullptr) {
    Printf("ClusterMap::MarkRegion - no map");
    return ERR_NO_MEMORY;
  }
  return map->MarkUsedClusters(region);
}

int ClusterMap::TrimFiles(FileMap* fileMap, int trimShared) {
  int status = 0;
  for (ChainBlock* b = first; status == 0 && b != nullptr; b = b->Next())
    status = b->TrimFiles(fileMap, trimShared);
  return status;
}
