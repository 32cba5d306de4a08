// The identifier of an audio file on the audio disks. Its file on disk is
// named after the whole word in eight hex digits ("%08lx.SND"), so the first
// digit of the name is the disk and the second the group.
#pragma once

#include <cstdint>

class FileID {
 public:
  static constexpr uint32_t kFileNumMask = 0x7FFFFF;  // bits 0-22
  static constexpr int kLibShift = 23;                // shared library of files
  static constexpr int kGroupShift = 24;              // bits 24-27
  static constexpr int kDiskShift = 28;               // bits 28-31

  constexpr FileID() : m_id(0) {}
  constexpr FileID(unsigned long id) : m_id(static_cast<uint32_t>(id)) {}
  constexpr FileID& operator=(unsigned long id) {
    m_id = static_cast<uint32_t>(id);
    return *this;
  }
  constexpr operator unsigned long() const { return m_id; }

  constexpr unsigned long ID() const { return m_id; }
  constexpr void ID(unsigned long id) { m_id = static_cast<uint32_t>(id); }

  constexpr unsigned long FileNum() const { return m_id & kFileNumMask; }
  constexpr void FileNum(unsigned long n) { Set(0, kFileNumMask, n); }

  constexpr unsigned long LibBit() const { return (m_id >> kLibShift) & 1u; }
  constexpr void LibBit(unsigned long b) { Set(kLibShift, 1u, b); }
  constexpr bool IsLib() const { return LibBit() != 0; }

  constexpr unsigned long GroupID() const { return (m_id >> kGroupShift) & 0xFu; }
  constexpr void GroupID(unsigned long g) { Set(kGroupShift, 0xFu, g); }

  constexpr unsigned long DiskID() const { return (m_id >> kDiskShift) & 0xFu; }
  constexpr void DiskID(unsigned long d) { Set(kDiskShift, 0xFu, d); }

 private:
  // Keeps the other fields; only the argument's low bits that fit are stored.
  constexpr void Set(int shift, uint32_t mask, unsigned long value) {
    m_id = (m_id & ~(mask << shift)) | ((static_cast<uint32_t>(value) & mask) << shift);
  }

  uint32_t m_id;
};

static_assert(sizeof(FileID) == 4);
