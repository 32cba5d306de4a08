// The map of the clusters that the projects' regions use: per audio file its
// chain in order, each entry flagged when some region covers it. Space
// reclaim marks every project into one map and then trims each file to the
// runs in use, recording the cuts in a FileMap so that every project can be
// moved onto the new files.
#pragma once

#include <cstdint>

#include "FileID.h"

class AudioFile;
class FileMap;
class Region;
class SampleNumber;

class ChainMap {
 public:
  static constexpr uint32_t USED_MASK = 0x80000000u;
  static constexpr uint32_t kClusterMask = 0x7FFFFFFFu;

  ChainMap() = default;
  ~ChainMap();
  ChainMap(ChainMap const&) = delete;
  ChainMap& operator=(ChainMap const&) = delete;

  int CreateMap(FileID id);
  int MarkUsedClusters(Region const* region);
  int TrimUsedClusters(FileMap* fileMap, int trimShared);
  void AddTrim(FileMap* fileMap, FileID newID, int clusterCount, int clusterOffset) const;
  FileID File() const { return file; }
  int ClusterCount() const { return clusterCount; }
  // Entry i with its USED_MASK; 0 past the end.
  uint32_t Entry(int i) const;
  void Dump(char const* label) const;
  int DebugFlag() const { return 0; }

 private:
  uint32_t* Entries() { return clusterCount > 1 ? clusters : &single; }
  uint32_t const* Entries() const { return clusterCount > 1 ? clusters : &single; }

  FileID file;
  int32_t clusterCount = 0;
  uint32_t single = 0;
  uint32_t* clusters = nullptr;
};

class ChainBlock {
 public:
  static constexpr int kMaps = 1024;

  explicit ChainBlock(ChainBlock* next) : next(next) {}
  ChainBlock(ChainBlock const&) = delete;
  ChainBlock& operator=(ChainBlock const&) = delete;

  ChainBlock* Next() const { return next; }
  bool IsFull() const { return used >= kMaps; }
  int Used() const { return used; }
  ChainMap* FindFile(FileID id);
  ChainMap* AddFile(FileID id);
  int TrimFiles(FileMap* fileMap, int trimShared);
  // Deletes this block and every block after it.
  void FreeDataChain();

 private:
  ~ChainBlock() = default;

  ChainBlock* next;
  int32_t used = 0;
  ChainMap maps[kMaps];
};

class ClusterMap {
 public:
  // What trimming asks of the engine with disks beyond the file of an id: a
  // new empty file on a volume (0 to 9), and the header of a file whose
  // chain changed. The defaults call the engine with disks; tests put in
  // their own.
  struct Engine {
    AudioFile* (*newVolumeFile)(int volume, FileID* id);
    void (*updateFileInfo)(AudioFile* file, unsigned long bytes, SampleNumber const& start);
  };
  static Engine engine;

  ClusterMap() = default;
  ~ClusterMap();
  ClusterMap(ClusterMap const&) = delete;
  ClusterMap& operator=(ClusterMap const&) = delete;

  int MarkRegion(Region const* region);
  ChainMap* FindFile(FileID id);
  ChainMap* AddFile(FileID id);
  int TrimFiles(FileMap* fileMap, int trimShared);
  int FileCount() const { return files; }
  ChainBlock* FirstBlock() const { return first; }

 private:
  ChainBlock* first = nullptr;
  int32_t files = 0;
};
