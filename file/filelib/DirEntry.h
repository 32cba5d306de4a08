// The 32-byte directory entry of the recorder's FAT volumes, held in memory
// exactly as it lies on disk (little-endian). The owner zeroes the bytes;
// the constructor initialises nothing.
//
//   0-7    name, upper case, blank padded
//   8-10   extension, upper case, blank padded
//   11     attributes (0x01 read-only)
//   12-21  reserved area
//   22-23  DOS time   24-25 DOS date   26-27 first cluster   28-31 size
//
// This carries the fields the tape and copy code reads; the directory code
// of the audio volume adds the rest of the entry's operations here.
#pragma once

#include <cstdint>

class DirEntry {
 public:
  static constexpr unsigned char kReadOnly = 0x01;

  DirEntry() = default;
  ~DirEntry() = default;

  unsigned long Size() const { return Get32(28); }
  void Size(unsigned long size) { Put32(28, static_cast<uint32_t>(size)); }
  bool IsReadOnly() const { return (bytes[11] & kReadOnly) != 0; }

  // FAT attribute bits and slot markers, for matching.
  static constexpr unsigned char kHidden = 0x02;
  static constexpr unsigned char kSystem = 0x04;
  static constexpr unsigned char kVolume = 0x08;
  static constexpr unsigned char kSubdir = 0x10;
  static constexpr unsigned char kArchive = 0x20;
  static constexpr unsigned char kLongName = 0x0F;
  static constexpr unsigned char kErased = 0xE5;
  unsigned char Attributes() const { return bytes[11]; }
  void Attributes(unsigned char a) { bytes[11] = a; }
  bool IsEmpty() const { return bytes[0] == 0 || bytes[0] == kErased; }
  bool IsLongFilename() const { return (bytes[11] & kLongName) == kLongName; }
  bool IsHidden() const { return (bytes[11] & kHidden) != 0; }
  bool IsSystem() const { return (bytes[11] & kSystem) != 0; }
  bool IsVolume() const { return (bytes[11] & kVolume) != 0; }
  bool IsSubdir() const { return (bytes[11] & kSubdir) != 0; }
  bool IsArchive() const { return (bytes[11] & kArchive) != 0; }
  // A file: neither a folder nor the volume label.
  bool IsNormal() const { return (bytes[11] & (kSubdir | kVolume)) == 0; }
  // Shown by the explorer: not hidden, not the label.
  bool IsBrowse() const { return (bytes[11] & (kHidden | kVolume)) == 0; }
  // The fixed-width, blank-padded 8.3 fields.
  char const* Name() const { return reinterpret_cast<char const*>(bytes); }
  char const* Ext() const { return reinterpret_cast<char const*>(bytes + 8); }
  // Sets the 8.3 fields from NAME.EXT (upper-cased, blank-padded, cut to width).
  void SetFilename(char const* name);

  unsigned short Date() const { return Get16(24); }
  void Date(unsigned short date) { Put16(24, date); }
  unsigned short Time() const { return Get16(22); }
  void Time(unsigned short time) { Put16(22, time); }
  // Date in the high half, time in the low half.
  unsigned long DateTime() const { return (static_cast<unsigned long>(Date()) << 16) | Time(); }
  void DateTime(unsigned long dateTime) {
    Date(static_cast<unsigned short>(dateTime >> 16));
    Time(static_cast<unsigned short>(dateTime & 0xFFFF));
  }

  // A little-endian 16-bit field at a byte offset (the first-cluster
  // halves at 26, 20 and 12 among them).
  unsigned Field16(int at) const { return Get16(at); }
  void Field16(int at, unsigned value) { Put16(at, value); }

  // NAME.EXT into out (at least 13 bytes); no dot for a blank extension.
  void MakeFilename(char* out) const;

 private:
  unsigned Get16(int at) const { return bytes[at] | (bytes[at + 1] << 8); }
  unsigned long Get32(int at) const {
    return static_cast<unsigned long>(bytes[at]) |
           (static_cast<unsigned long>(bytes[at + 1]) << 8) |
           (static_cast<unsigned long>(bytes[at + 2]) << 16) |
           (static_cast<unsigned long>(bytes[at + 3]) << 24);
  }
  void Put16(int at, unsigned value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
  }
  void Put32(int at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  }

  unsigned char bytes[32];
};

static_assert(sizeof(DirEntry) == 32, "a directory entry is 32 bytes on disk");
