// One file of a small audio volume held in memory: a FAT of a few clusters,
// the clusters' bytes, and the entry and directory state, with counters of
// what the buffer asked for.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/EmbeddedFileAccess.h"

namespace filetest {

// Stands in for the storage behind an EmbeddedFileAccess: chains live in fat, indexed by cluster
// number, and each cluster's bytes sit in data at the same index. An entry of 0 means free, so a
// cluster belongs to a chain once its entry is set. Fill sets up a file directly, the overrides
// change the same state and count calls, and Contents, Chain and Used read the result back.
class EmbeddedFileModel : public EmbeddedFileAccess {
 public:
  static constexpr unsigned long kEnd = 0x0FFFFFFF;
  static constexpr unsigned long kFirst = 2;  // the first data cluster

  // Entries 0 and 1 exist but are not handed out, so a cluster number indexes both vectors without
  // an offset.
  EmbeddedFileModel(unsigned long bytesPerCluster, unsigned long clusters)
      : bpc(bytesPerCluster),
        fat(kFirst + clusters, 0),
        data(kFirst + clusters, std::vector<unsigned char>(bytesPerCluster, 0xEE)) {}

  // A file of these bytes on fresh clusters (taken from the end of the FAT,
  // so that chains are not simply consecutive).
  void Fill(std::string const& bytes) {
    // Rounds up: 1000 bytes in 512-byte clusters take 2, an empty string none. That many clusters
    // must be free.
    unsigned long const n = (bytes.size() + bpc - 1) / bpc;
    unsigned long prev = 0;
    for (unsigned long i = 0; i < n; ++i) {
      unsigned long c = TakeFree(true);
      std::memcpy(data[c].data(), bytes.data() + i * bpc,
                  std::min<size_t>(bpc, bytes.size() - i * bpc));
      if (prev == 0)
        first = c;
      else
        fat[prev] = c;
      // Marking the cluster used here keeps the next TakeFree from returning it again.
      fat[c] = kEnd;
      prev = c;
    }
    size = bytes.size();
  }

  // The file's bytes as the chain and the size give them.
  std::string Contents() const {
    std::string out;
    for (unsigned long c = first; c != 0 && !IsLast(c) && out.size() < size; c = fat[c])
      out.append(reinterpret_cast<char const*>(data[c].data()), bpc);
    // Whole clusters were appended, so 1000 bytes in 512-byte clusters give 1024 to cut back. A
    // chain too short for the size gives a shorter string.
    if (out.size() > size) out.resize(size);
    return out;
  }
  unsigned long Chain() const {
    unsigned long n = 0;
    for (unsigned long c = first; c != 0 && !IsLast(c); c = fat[c]) ++n;
    return n;
  }
  // Counts clusters of any chain, so a result above Chain() shows clusters the file no longer
  // reaches.
  unsigned long Used() const {
    unsigned long n = 0;
    for (unsigned long c = kFirst; c < fat.size(); ++c) n += fat[c] != 0;
    return n;
  }

  FileVolume* Volume() const override { return volume; }
  int MakePathName(char* out) const override {
    std::strcpy(out, path.c_str());
    return 0;
  }
  void IncLockCount() override { ++locks; }
  void DecLockCount() override { --locks; }
  void SetDirty() override { ++dirtyMarks; }
  unsigned long Size() const override { return size; }
  void Size(unsigned long s) override { size = s; }
  bool IsReadOnly() const override { return readOnly; }
  void DateTime(unsigned long dt) override { dateTime = dt; }
  unsigned long FirstCluster() const override { return first; }
  void FirstCluster(unsigned long c) override { first = c; }
  unsigned long NextCluster(unsigned long c) const override {
    return c < fat.size() ? fat[c] : kEnd;
  }
  // Stops early at the chain's end and then returns the end mark, not the last cluster; a count of
  // 0 returns c itself.
  unsigned long NextCluster(unsigned long c, unsigned long count) const override {
    for (unsigned long i = 0; i < count && c != 0 && !IsLast(c); ++i) c = NextCluster(c);
    return c;
  }
  void SetNextCluster(unsigned long c, unsigned long next) override { fat[c] = next; }
  int ExtendChain(unsigned long, unsigned long count) override {
    unsigned long free = 0;
    for (unsigned long c = kFirst; c < fat.size(); ++c) free += fat[c] == 0;
    // Checked before anything is linked, so a full disk leaves the chain as it was.
    if (free < count) return ERR_DISK_FULL;
    unsigned long last = first;
    while (last != 0 && !IsLast(fat[last])) last = fat[last];
    for (unsigned long i = 0; i < count; ++i) {
      unsigned long c = TakeFree(false);
      fat[c] = kEnd;
      if (last == 0)
        first = c;
      else
        fat[last] = c;
      last = c;
    }
    ++extends;
    return 0;
  }
  // The caller passes the current tail, or 0 to start the file; 0 comes back when no cluster is
  // free.
  unsigned long GrowImportChain(unsigned long last) override {
    unsigned long c = TakeFree(false);
    if (c == 0) return 0;
    fat[c] = kEnd;
    if (last == 0)
      first = c;
    else
      fat[last] = c;
    return c;
  }
  // Neither first nor the entry pointing at c is changed; the caller must end or clear the
  // remaining chain.
  int FreeChain(unsigned long c) override {
    while (c != 0 && !IsLast(c)) {
      unsigned long next = fat[c];
      fat[c] = 0;
      c = next;
    }
    return 0;
  }
  bool IsLast(unsigned long v) const override { return v >= 0x0FFFFFF8; }
  unsigned long LastValue() const override { return kEnd; }
  unsigned long BytesPerCluster() const override { return bpc; }
  unsigned long SamplesPerCluster() const override { return bpc / 2; }
  int ReadCluster(void* buffer, unsigned long c) override {
    // Counted before the checks, so failed attempts are included.
    ++reads;
    if (c < kFirst || c >= fat.size()) return ERR_INVALID_CLUSTER;
    if (c == failCluster) return ERR_SCSI_CHECK_CONDITION;
    std::memcpy(buffer, data[c].data(), bpc);
    return 0;
  }
  int WriteCluster(void const* buffer, unsigned long c) override {
    ++writes;
    if (c < kFirst || c >= fat.size()) return ERR_INVALID_CLUSTER;
    if (c == failCluster) return ERR_SCSI_CHECK_CONDITION;
    std::memcpy(data[c].data(), buffer, bpc);
    return 0;
  }

  unsigned long bpc;
  std::vector<unsigned long> fat;
  std::vector<std::vector<unsigned char>> data;
  unsigned long first = 0;
  unsigned long size = 0;
  bool readOnly = false;
  unsigned long dateTime = 0;
  int locks = 0;
  int dirtyMarks = 0;
  int reads = 0;
  int writes = 0;
  int extends = 0;
  // Reads and writes of this cluster fail; 0 selects none, as the range check already rejects it.
  unsigned long failCluster = 0;
  FileVolume* volume = nullptr;
  std::string path = "3:\\SONG\\TAKE.SND";

 private:
  // Only finds a cluster: the caller must set its entry before asking again. Returns 0 when none
  // is free.
  unsigned long TakeFree(bool fromEnd) {
    if (fromEnd) {
      for (unsigned long c = fat.size() - 1; c >= kFirst; --c)
        if (fat[c] == 0) return c;
    } else {
      for (unsigned long c = kFirst; c < fat.size(); ++c)
        if (fat[c] == 0) return c;
    }
    return 0;
  }
};

}  // namespace filetest
