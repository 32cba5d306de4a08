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
// Bytes 12-13 hold bits 16 and up of the first cluster on 20-bit tables,
// 14-19 the audio volume's marks (0: sample width, 1-2: claiming project,
// high byte first, 3: orphan file), 20-21 bits 16-31 on 32-bit tables.
#pragma once

#include <cstdint>

class Directory;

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
  bool IsLongFilename() const { return bytes[11] == kLongName; }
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
  // The same into one shared buffer (not reentrant).
  char const* GetFilename() const;
  // NAME.EXT split at its first "." into the two fields; "." and ".." are
  // names with a blank extension.
  void Pattern(char const* pattern);
  // Up to 8 (3) characters, upper-cased, into the blank-filled field; Ext
  // skips one leading ".".
  void Name(char const* name);
  void Ext(char const* ext);

  unsigned char Attrib() const { return bytes[11]; }
  void Attrib(unsigned char a) { bytes[11] = a; }
  unsigned short DosCluster() const { return static_cast<unsigned short>(Get16(26)); }
  void DosCluster(unsigned short c) { Put16(26, c); }
  unsigned short Fat32HighCluster() const { return static_cast<unsigned short>(Get16(20)); }
  void Fat32HighCluster(unsigned short c) { Put16(20, c); }
  unsigned short Fat20HighCluster() const { return static_cast<unsigned short>(Get16(12)); }
  void Fat20HighCluster(unsigned short c) { Put16(12, c); }
  unsigned char Reserved(int i) const { return i >= 0 && i < 10 ? bytes[12 + i] : 0; }
  unsigned char Extra(int i) const { return i >= 0 && i < 6 ? bytes[14 + i] : 0; }
  void Extra(int i, unsigned char v) {
    if (i >= 0 && i < 6) bytes[14 + i] = v;
  }
  bool IsReservedUsed() const;
  void ResetReserved();
  bool IsExtraUsed() const;
  void ResetExtra();

  int Year() const { return (Date() >> 9) & 0x7F; }  // since 1980
  int Month() const { return (Date() >> 5) & 0x0F; }
  int Day() const { return Date() & 0x1F; }
  int Hour() const { return (Time() >> 11) & 0x1F; }
  int Minute() const { return (Time() >> 5) & 0x3F; }
  int Second() const { return (Time() & 0x1F) * 2; }

  bool IsLastEntry() const { return bytes[0] == 0; }
  void MakeEmpty() { bytes[0] = kErased; }
  // All 11 name bytes printable 7-bit characters.
  bool IsValid() const;
  // 8-bit sum of the 32 bytes.
  unsigned char Checksum() const;
  unsigned long SectorCount() const { return (Size() + 511) / 512; }
  unsigned char const* Bytes() const { return bytes; }
  unsigned char* Bytes() { return bytes; }

  // Ordering; keys index compareFuncs (1 name, 2 extension, 3 size,
  // 4 group, 5 date, 6 cluster), negative for descending, 0 ends the list.
  using CompareFunc = int (*)(DirEntry const*, DirEntry const*);
  static CompareFunc const compareFuncs[7];
  static int const* compareOrder;
  static int CompareByName(DirEntry const* a, DirEntry const* b);
  static int CompareByExt(DirEntry const* a, DirEntry const* b);
  static int CompareBySize(DirEntry const* a, DirEntry const* b);
  static int CompareByGroup(DirEntry const* a, DirEntry const* b);
  static int CompareByDate(DirEntry const* a, DirEntry const* b);
  static int CompareByCluster(DirEntry const* a, DirEntry const* b);
  static int CompareEntry(void const* a, void const* b);
  static void Sort(DirEntry** items, int count, int const* keys);

  // One log line; nothing for empty and long-name entries.
  void Dump(Directory const* dir) const;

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
