// The identifier of an audio file on the audio disks. Its file on disk is
// named after the whole word in eight hex digits ("%08lx.SND"), so the first
// digit of the name is the disk and the second the group.
#pragma once

#include <cstdint>

#include "PackedWord.h"

class FileID : public PackedWord<FileID> {
 public:
  static constexpr uint32_t kFileNumMask = 0x7FFFFF;  // bits 0-22
  static constexpr int kLibShift = 23;                // shared library of files
  static constexpr int kGroupShift = 24;              // bits 24-27
  static constexpr int kDiskShift = 28;               // bits 28-31

  using PackedWord::PackedWord;
  using PackedWord::operator=;

  constexpr unsigned long FileNum() const { return Get(0, kFileNumMask); }
  constexpr void FileNum(unsigned long n) { Set(0, kFileNumMask, n); }

  constexpr unsigned long LibBit() const { return Get(kLibShift, 1u); }
  constexpr void LibBit(unsigned long b) { Set(kLibShift, 1u, b); }
  constexpr bool IsLib() const { return LibBit() != 0; }

  constexpr unsigned long GroupID() const { return Get(kGroupShift, 0xFu); }
  constexpr void GroupID(unsigned long g) { Set(kGroupShift, 0xFu, g); }

  constexpr unsigned long DiskID() const { return Get(kDiskShift, 0xFu); }
  constexpr void DiskID(unsigned long d) { Set(kDiskShift, 0xFu, d); }
};

static_assert(sizeof(FileID) == 4);
