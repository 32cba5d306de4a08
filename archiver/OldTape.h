// The older backup tape layout, which the recorder still restores: a
// 512-byte header block, on bare-bones tapes a directory of system files,
// then directories of 32-byte entries (64 blocks each group), each followed
// by the files it lists, every file padded to whole 32768-byte clusters.
#pragma once

#include <cstdint>
#include <vector>

#include "file/filelib/audio/DirEntry.h"

class OldTapeHeader {
 public:
  static constexpr unsigned long kNewVersion = 0x100;
  static constexpr int kNameLength = 16;

  // A new header: version 256, a blank name, now as its date and time.
  OldTapeHeader();

  // At most 16 characters, then a terminator in byte 24.
  void Name(char const* name);
  // The name, blank-padded, terminated.
  char const* Name() const;
  void ComputeChecksum();
  // The 128 little-endian words add up to 0.
  bool IsValid() const;
  int Backup(int device) const;
  int Restore(int device);

  unsigned long Version() const { return Word(0); }
  bool IsAlpha() const { return Version() == 0; }
  bool IsBeta() const { return Version() == 1; }
  bool IsBareBones() const { return Version() > 255; }
  // Date in the upper 16 bits, time in the lower.
  unsigned long DateTime() const;
  unsigned long ClusterCount() const { return Word(8); }
  void ClusterCount(unsigned long count) { PutWord(8, count); }
  unsigned long BlockCount() const { return ClusterCount() * 64; }
  unsigned char const* Buffer() const { return bytes; }
  unsigned char* Buffer() { return bytes; }
  void Version(unsigned long v) { PutWord(0, v); }

 private:
  unsigned long Word(int i) const;
  void PutWord(int i, unsigned long v);

  unsigned char bytes[512];
  mutable char name[kNameLength + 1] = {};
};

class OldTapeDirectory {
 public:
  static constexpr unsigned long kGroupBytes = 32768;
  static constexpr int kGroupEntries = 1024;

  OldTapeDirectory() = default;
  ~OldTapeDirectory() { Reset(); }
  OldTapeDirectory(OldTapeDirectory const&) = delete;
  OldTapeDirectory& operator=(OldTapeDirectory const&) = delete;

  void Reset();
  // The next directory from the tape: 0, 3 without memory, 24 for a block
  // that is no directory, or the tape's status (27 at the end of data).
  int Read(int device);
  // Drops empty, sub-directory, zero-size and invalid entries, in order.
  void Compress();
  int EntryCount() const { return count; }
  DirEntry const* Entry(int i) const;
  static unsigned long BlockCount(DirEntry const* entry);
  unsigned long BlockOffset(int i) const;
  unsigned long BlockCount() const { return BlockOffset(count); }
  // The disk group of the first ".SND" entry's identifier; 0 when none.
  int GroupID() const;

 private:
  std::vector<DirEntry> entries;
  int count = 0;
};
