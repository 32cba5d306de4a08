// One file held whole in memory as 512-byte blocks, with its directory data
// and, when it comes from an audio volume, its cluster chain. It carries the
// system files (boot loader, partition boot sector, firmware images) from one
// volume to another and into the engine.
//
// Allocation failures leave the image empty (block count 0) after a log
// line; callers test BlockCount().
#pragma once

#include <cstdint>

class DirEntry;

class FileImage {
 public:
  static constexpr int kBlockSize = 512;
  static constexpr int kNameSize = 16;  // 15 characters and a terminator
  static constexpr int kSystemFileCount = 7;

  FileImage();
  ~FileImage();
  FileImage(FileImage const&) = delete;
  FileImage& operator=(FileImage const&) = delete;

  // Copies at most 15 characters.
  void Name(char const* name);
  char const* Name() const { return name; }

  // Takes the entry's file name, size, date and time and attributes, then
  // grows.
  int Grow(DirEntry const* entry);
  // Sets the size, grows and copies the data in (zeros after its end).
  int Grow(unsigned char const* data, unsigned long size);
  // Sets the size, then grows.
  int Grow(unsigned long size);
  // Allocates zeroed blocks for the size (blocks held before are freed);
  // returns the block count.
  int Grow();
  // Takes the entry's directory data and allocates a chain of count zero
  // cluster numbers (a chain held before is freed); returns the count.
  int GrowChain(DirEntry const* entry, int count);

  // Block i holds bytes 512 i to 512 i + 511 of the file; null outside.
  unsigned char* Block(int index) const;
  int BlockCount() const { return blockCount; }
  // 0 outside the chain; a number set outside it is ignored.
  unsigned long Chain(int index) const;
  void Chain(int index, unsigned long cluster);
  int ChainCount() const { return chainCount; }
  int SectorsPerCluster() const { return sectorsPerCluster; }
  void SectorsPerCluster(int sectors) { sectorsPerCluster = sectors; }
  unsigned long FirstDataSector() const { return firstDataSector; }
  void FirstDataSector(unsigned long sector) { firstDataSector = static_cast<uint32_t>(sector); }
  unsigned char Attrib() const { return attrib; }
  unsigned long Size() const { return size; }
  // The directory entry's packed form: DOS date high, time low.
  unsigned long DateTime() const { return dateTime; }

  // The system files a system volume carries, by index 0 to 6: "BOOTLOAD.386",
  // "BOOTPART.386", "JR37.BIN", "QD6B.BIN", "MORVUL.BIN", "DUDIVA.BIN",
  // "PB9.ISP"; null for any other index.
  static char const* Fname(int index);

 private:
  void TakeEntry(DirEntry const* entry);
  void FreeBlocks();
  void FreeChain();

  char name[kNameSize];
  uint32_t dateTime = 0;
  uint32_t size = 0;
  uint8_t attrib = 0;
  int32_t blockCount = 0;
  unsigned char** blocks = nullptr;
  uint32_t* chain = nullptr;
  int32_t chainCount = 0;
  int32_t sectorsPerCluster = 0;
  uint32_t firstDataSector = 0;
};
