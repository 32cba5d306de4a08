// The content of one track: its regions in time order, silence wherever no
// region lies. A list holds region pointers without owning the regions:
// removing a node or destroying the list leaves them alone; DestroyAll
// deletes them.
//
// So far the container, its record "RegionList" and the queries the data
// model's records use; the edits, play iteration and the per-region work
// of the file maps come with the edit engine.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

#include "FileID.h"
#include "SampleNumber.h"

class ClusterMap;
class FileMap;
class FileStream;
class OffsetMap;
class Region;
class TrackMap;

class RegionList {
 public:
  // blockSize: nodes allocated at a time (at least 1).
  explicit RegionList(int blockSize);
  ~RegionList();
  RegionList(RegionList const&) = delete;
  RegionList& operator=(RegionList const&) = delete;

  bool IsEmpty() const { return regions.empty(); }
  int GetCount() const { return static_cast<int>(regions.size()); }
  // The first / last region, null when empty.
  Region* GetHead() const { return regions.empty() ? nullptr : regions.front(); }
  Region* GetTail() const { return regions.empty() ? nullptr : regions.back(); }
  Region* GetAt(int index) const {
    return index >= 0 && index < GetCount() ? regions[static_cast<std::size_t>(index)] : nullptr;
  }
  // delType 1: the region is deleted when no node can be made for it.
  void AddTail(Region* region, int delType);
  // Forgets the regions without deleting them.
  void RemoveAll() { regions.clear(); }
  // Deletes every region and empties the list.
  void DestroyAll();
  // A new list (block size 10) with a copy of every region; null without
  // memory ("NULL REGIONLIST!").
  RegionList* Duplicate() const;

  // Bit 0 of the list's mask: the track holds edits.
  int ContainsEdits() const { return (mask & 1u) != 0 ? 1 : 0; }
  void ContainsEdits(int edits) { mask = edits != 0 ? (mask | 1u) : (mask & ~1u); }
  int ContainsSharedFiles() const;
  int IsFileUsed(FileID const& file) const;
  void DebugFlag(int flag) { debugFlag = flag; }
  int DebugFlag() const { return debugFlag; }
  // Every region's file identifier gets the group, in place.
  void ForceAllGroups(int group);
  // Every region moves by the delta.
  void MoveRegions(SampleNumber delta);

  // Per-list work of the file maps.
  int Map(FileMap* map);
  int AdjustFileOffset(OffsetMap* map, SampleNumber from, SampleNumber to);
  int MarkRegions(ClusterMap* map) const;
  void ShareAllFiles(FileMap* map);
  void MapMerge(OffsetMap* map, SampleNumber from, SampleNumber to) const;
  void ListFiles(TrackMap* map, int track) const;

  // Record "RegionList": "RegionListMask", "RegionCount", then each region.
  // Reading empties the list first; group >= 0 is forced on every region
  // read. Binary lists of version 256 carry no mask.
  int Export(FileStream* stream) const;
  int Write(FileStream* stream) const;
  int Import(FileStream* stream, int group);
  int Read(FileStream* stream, int version, int group);

 private:
  int ReadRegions(FileStream* stream, bool text, int version, int group);

  std::vector<Region*> regions;
  int32_t blockSize;
  uint32_t mask = 0;
  int32_t debugFlag = 0;
};
