// The maps that project management's walkers hand to every region list of
// a song or the clipboard: which files a project uses and where they go
// (FileMap), which part of each file a time-range backup keeps (OffsetMap),
// which tracks use which files (TrackMap), and the names of exported files
// (FlatMap).
//
// Entries of the first three lie in blocks of 1024; a scan visits the newest
// block first and each block in the order its entries were added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "ChannelMask.h"
#include "SampleNumber.h"

class FileStream;
class Region;
class RegionList;

namespace filemap {

// A chain of blocks, newest first.
template <class T>
class BlockChain {
 public:
  static constexpr std::size_t kBlock = 1024;
  void Add(T const& entry) {
    if (blocks.empty() || blocks.front().size() == kBlock) {
      blocks.insert(blocks.begin(), std::vector<T>());
      blocks.front().reserve(kBlock);
    }
    blocks.front().push_back(entry);
    count++;
  }
  int Count() const { return count; }
  T* Entry(int i) {
    if (i < 0) return nullptr;
    for (auto& b : blocks) {
      if (static_cast<std::size_t>(i) < b.size()) return &b[static_cast<std::size_t>(i)];
      i -= static_cast<int>(b.size());
    }
    return nullptr;
  }
  T const* Entry(int i) const { return const_cast<BlockChain*>(this)->Entry(i); }
  template <class F>
  void ForEach(F f) {
    for (auto& b : blocks)
      for (T& e : b)
        if (!f(e)) return;
  }
  template <class F>
  void ForEach(F f) const {
    for (auto const& b : blocks)
      for (T const& e : b)
        if (!f(e)) return;
  }
  // The first entry, in ForEach's order, that pred accepts; null without one.
  template <class P>
  T* Find(P pred) {
    T* found = nullptr;
    ForEach([&](T& e) {
      if (pred(static_cast<T const&>(e))) found = &e;
      return found == nullptr;
    });
    return found;
  }
  template <class P>
  T const* Find(P pred) const {
    return const_cast<BlockChain*>(this)->Find(pred);
  }
  int Blocks() const { return static_cast<int>(blocks.size()); }
  int BlockSize(int b) const {
    return static_cast<int>(blocks[static_cast<std::size_t>(b)].size());
  }
  void Reset() {
    blocks.clear();
    count = 0;
  }

 private:
  std::vector<std::vector<T>> blocks;
  int count = 0;
};

}  // namespace filemap

class FileMap {
 public:
  struct Pair {
    uint32_t oldID;  // the first word of an entry
    uint32_t newID;
  };
  struct Partial {
    uint32_t oldID;
    uint32_t newID;
    uint32_t clusterOffset;  // the old file's cluster that became the new one's first
    uint32_t clusterCount;
  };
  static constexpr int kLoggedErrors = 9;

  FileMap() = default;
  // Restore mode (nonzero only in the archiver's map): a region without a
  // mapping is removed and counted.
  explicit FileMap(int mode) : mode(mode) {}
  ~FileMap() { Reset(); }
  FileMap(FileMap const&) = delete;
  FileMap& operator=(FileMap const&) = delete;

  void Add(unsigned long oldID, unsigned long newID);
  // One piece of a split file; refused when the old file is mapped whole.
  void AddPartial(unsigned long oldID, unsigned long newID, unsigned long clusterOffset,
                  unsigned long clusterCount);
  void Merge(unsigned long oldID, unsigned long value);
  // 1 with the new identifier of the first full entry for oldID, else 0.
  int Lookup(unsigned long oldID, unsigned long* newID) const;
  unsigned long OldFileID(unsigned long newID) const;
  unsigned long NextFileID(unsigned long id) const;
  int Count() const { return full.Count(); }
  int SplitCount() const { return partial.Count(); }
  // Null past the end.
  Pair const* Entry(int i) const { return full.Entry(i); }
  int ErrorCount() const { return errorCount; }
  int LoggedErrorCount() const { return loggedErrorCount; }
  void GetLoggedError(int i, int* track, SampleNumber* start) const;
  void ResetErrorCounts() { errorCount = loggedErrorCount = 0; }
  void Reset();
  void Dump(char const* label) const;

  // The track that the following region-list mapping belongs to; -1 none.
  void LocalTrack(int track) { localTrack = track; }
  int LocalTrack() const { return localTrack; }
  int Mode() const { return mode; }

  // Maps one region of a list in place (it may be split or, in restore
  // mode, removed and deleted).
  void Map(RegionList* list, void* position, Region* region);
  // Adds to out the pieces of a region that lie in new files.
  void SplitRegion(RegionList* out, Region const* region) const;
  // Replaces a region in its list by its pieces; without pieces it stays.
  void SplitRegion(RegionList* list, void* position, Region* region) const;
  // Copies the audio of a region that is not yet copied into new files of
  // the destination group and replaces the region by regions on the
  // copies; pieces recorded by earlier copies are reused. What cannot be
  // copied stays on its old file.
  void CopyRegion(int destGroup, RegionList* list, void* position, Region* region);

 private:
  int32_t localTrack = -1;
  int32_t mode = 0;
  int32_t errorCount = 0;
  int32_t loggedErrorCount = 0;
  struct LoggedError {
    int track;
    SampleNumber start;
  } loggedErrors[kLoggedErrors] = {};
  filemap::BlockChain<Pair> full;
  filemap::BlockChain<Partial> partial;
};

class OffsetMap {
 public:
  struct Entry_ {
    uint32_t file;
    SampleNumber firstSample;  // from the start of the file
    long long byteOffset;
    long long byteLength;
  };
  void Add(unsigned long file, SampleNumber firstSample, long long byteOffset,
           long long byteLength);
  // The first entry of that file grows to cover the new range too.
  void Merge(unsigned long file, SampleNumber firstSample, long long byteOffset,
             long long byteLength);
  // 512-byte blocks of a group's files, one more per file.
  int GroupCount(int group) const;
  int ClusterCount(int bytesPerCluster) const;
  // By file number alone (bits 0 to 22).
  int Lookup(unsigned long file, long long* byteOffset, long long* byteLength) const;
  Entry_ const* Entry(int i) const { return entries.Entry(i); }
  int Count() const { return entries.Count(); }
  void Reset() { entries.Reset(); }
  void Dump(char const* label) const;
  // Trims a region to [from, to) and moves its offset onto the kept part;
  // 73 when nothing of it is kept.
  int AdjustFileOffset(Region* region, SampleNumber from, SampleNumber to) const;

 private:
  filemap::BlockChain<Entry_> entries;
};

class TrackMap {
 public:
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;
  struct Entry_ {
    uint32_t file;
    PhysMask mask;
  };
  void Add(unsigned long file, PhysMask mask);
  void Merge(unsigned long file, PhysMask mask);
  int Lookup(unsigned long file, PhysMask* mask) const;
  Entry_ const* Entry(int i) const { return entries.Entry(i); }
  int Count() const { return entries.Count(); }
  void Reset() { entries.Reset(); }
  void Dump(char const* label) const;

 private:
  filemap::BlockChain<Entry_> entries;
};

// One exported file: its name (held by the flat map) and number.
class CExportFileData {
 public:
  CExportFileData(char* name, int id) : name(name), id(id) {}
  char* FileName() const { return name; }
  int FileID() const { return id; }

 private:
  char* name;
  int id;
};

class FlatMap {
 public:
  FlatMap() = default;
  ~FlatMap() { Reset(); }
  FlatMap(FlatMap const&) = delete;
  FlatMap& operator=(FlatMap const&) = delete;

  void Reset();
  int Export(FileStream* stream) const;
  int Import(FileStream* stream);
  // id 0 takes one more than the last entry's; 3 without memory.
  int AddFile(char const* name, int id);
  char const* LookupFileName(int id) const;
  int LookupFileID(char const* name) const;
  // The last entry's number; 1 for an empty list.
  int GetLastFileID() const;
  int GetEntryCount() const { return static_cast<int>(files.size()); }

 private:
  std::list<CExportFileData> files;
};
