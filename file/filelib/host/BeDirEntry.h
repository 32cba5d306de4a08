// One file of the host file system, named by a path: opened with a small set
// of open flags, read and written as bytes, length-prefixed strings, text
// lines and 8-, 16- and 32-bit values in little-endian (L) or big-endian (B)
// order. Every failure is thrown as an RTXFileException naming the file;
// nothing is returned as a status.
//
// Paths are the system's paths ("/boot/..."), mapped into the machine root
// by the storage layer. A path that is relative, or that leads to the device
// folder ("/dev", also by way of ".."), is refused with an access-denied
// exception: a host file entry never reaches outside the machine root.
//
// Open flags (the 16-bit argument of Open):
//   flags & 7   0 read, 1 write, 2 read and write, 3 to 7 read
//   0x100       create when missing, truncate to 0 when present
//   0x200       with 0x100: keep the contents of an existing file
//   0x400       fail when the file already exists
//
// Positions and lengths are 64-bit here, so files of any size are served.
// The entry belongs to one object and takes no lock.
#pragma once

#include <cstdint>

#include "ZString.h"

class BFile;
class BNode;

class BeDirEntry {
 public:
  enum BSeekFlags : int32_t { kSeekFromStart = 0, kSeekFromCurrent = 1, kSeekFromEnd = 2 };

  // Longest line ReadLine accepts before its line end.
  static constexpr long kMaxLineBytes = 511;

  BeDirEntry();
  BeDirEntry(ZString path, unsigned short flags);
  BeDirEntry(BeDirEntry const&) = delete;
  BeDirEntry& operator=(BeDirEntry const&) = delete;

  // 1
  virtual ~BeDirEntry();
  // 2 to 5. Opening an open entry closes its earlier file first.
  virtual void Open(unsigned short flags);
  virtual void Open(ZString path, unsigned short flags);
  virtual void Close();
  virtual bool IsOpen() const;
  // 6 to 8: counts done; a read of 0 bytes sets the end-of-file flag. A
  // write that the host ends part-way returns the count it did.
  virtual long Read(void* data, long count);
  virtual long Write(void const* data, long count);
  virtual long WriteAt(long position, void const* data, long count);
  // 9, 10: count bytes and a terminator after them (the buffer holds
  // count + 1 bytes); a 16-bit little-endian byte count, then the bytes.
  virtual long ReadString(char* buffer, long count);
  virtual ZString ReadString();
  // 11 to 19. Bytes not delivered stay zero.
  virtual unsigned char Read_UINT8();
  virtual unsigned short Read_L_UINT16();
  virtual unsigned long Read_L_UINT32();
  virtual void ReadArray_L_UINT16s(unsigned short* items, long count);
  virtual void ReadArray_L_UINT32s(unsigned long* items, long count);
  virtual unsigned short Read_B_UINT16();
  virtual unsigned long Read_B_UINT32();
  virtual void ReadArray_B_UINT16s(unsigned short* items, long count);
  virtual void ReadArray_B_UINT32s(unsigned long* items, long count);
  // 20 to 29. A value or string that cannot be written whole throws (disk
  // full); a string longer than 65,535 bytes is refused before anything is
  // written.
  virtual void WriteString(ZString text);
  virtual void Write_UINT8(unsigned char value);
  virtual void Write_L_UINT16(unsigned short value);
  virtual void Write_L_UINT32(unsigned long value);
  virtual void WriteArray_L_UINT16s(unsigned short const* items, long count);
  virtual void WriteArray_L_UINT32s(unsigned long const* items, long count);
  virtual void Write_B_UINT16(unsigned short value);
  virtual void Write_B_UINT32(unsigned long value);
  virtual void WriteArray_B_UINT16s(unsigned short const* items, long count);
  virtual void WriteArray_B_UINT32s(unsigned long const* items, long count);
  // 30 to 34. Any other seek mode counts from the start.
  virtual long Seek(long offset, BSeekFlags from);
  virtual long GetPosition() const;
  virtual bool IsEOF() const;
  virtual long GetLength() const;
  virtual void SetLength(long length);
  // 35 to 40. Names work on the stored path, open or not; the type is the
  // open file's MIME type.
  virtual ZString GetFileName() const;
  virtual ZString GetFilePath() const;  // the absolute folder, ending in "/"
  virtual ZString GetFullPath() const;
  virtual ZString GetFileType() const;
  virtual void SetFilePath(ZString path);
  virtual void SetFileType(ZString type);
  // 41, 42: a line ends with a line feed (a carriage return before it, or a
  // NUL in its place, is accepted on reading).
  virtual ZString ReadLine();
  virtual void WriteLine(ZString text);

  long SeekToBegin();
  long SeekToEnd();
  // The open file as a platform node (attributes); null while closed.
  BNode* FileNode() const;

  // The rename never replaces an existing entry of the new name. The new
  // name is taken in the folder of the old path unless it is absolute.
  static void Rename(ZString path, ZString newName);
  static void Remove(ZString path);
  // True exactly when a file (not a folder) at the path opens for reading.
  static bool FileExists(ZString path);
  // The text after the last full stop of the name; empty without one.
  static ZString GetFileExtension(ZString name);
  // The name with its extension replaced (or added) by the one given.
  static ZString RequestFileExtension(ZString name, ZString extension);

 protected:
  [[noreturn]] void Throw(long code) const;
  [[noreturn]] void ThrowStatus(long platformStatus) const;
  BFile* OpenFile() const;  // the open file; throws while closed
  void WriteWhole(void const* data, long count);

  bool openFlag = false;
  bool eofFlag = false;
  ZString path;
  BFile* file = nullptr;
};

// A host file entry that reads through a cache of fixed size.
class BeCacheDirEntry : public BeDirEntry {
 public:
  explicit BeCacheDirEntry(unsigned long cacheSize);
  BeCacheDirEntry(ZString path, unsigned short flags, unsigned long cacheSize);
  ~BeCacheDirEntry() override;

  void Close() override;
  long Read(void* data, long count) override;
  // Writes at the logical position: the cache is emptied and the file put
  // back where the reader stands before the bytes go out.
  long Write(void const* data, long count) override;
  long Seek(long offset, BSeekFlags from) override;
  long GetPosition() const override;

 private:
  void AllocateCache();

  unsigned char* cache = nullptr;
  uint32_t cacheSize;
  long cacheCount = 0;   // bytes the cache holds
  long cacheIndex = 0;   // next cached byte to deliver
  long cacheOffset = 0;  // file offset of the first cached byte
};

// A growable block of memory that behaves as a file named "Memory File".
// Buffers handed to Attach are taken over and freed with free().
class BeMemDirEntry : public BeDirEntry {
 public:
  explicit BeMemDirEntry(unsigned long growStep);
  BeMemDirEntry(unsigned char* data, unsigned long length, unsigned long growStep);
  ~BeMemDirEntry() override;

  void Attach(unsigned char* data, unsigned long length, unsigned long growStep);
  // The buffer goes to the caller, who owns it (free()); the entry is empty.
  unsigned char* Detach();
  // Grows the capacity by whole growth steps to at least the size asked for.
  void GrowBuffer(unsigned long size);
  unsigned long Capacity() const { return capacity; }

  void Close() override;
  long Read(void* data, long count) override;
  long Write(void const* data, long count) override;
  unsigned char Read_UINT8() override;
  unsigned short Read_L_UINT16() override;
  unsigned long Read_L_UINT32() override;
  void ReadArray_L_UINT16s(unsigned short* items, long count) override;
  void ReadArray_L_UINT32s(unsigned long* items, long count) override;
  unsigned short Read_B_UINT16() override;
  unsigned long Read_B_UINT32() override;
  void ReadArray_B_UINT16s(unsigned short* items, long count) override;
  void ReadArray_B_UINT32s(unsigned long* items, long count) override;
  void Write_UINT8(unsigned char value) override;
  void Write_L_UINT16(unsigned short value) override;
  void Write_L_UINT32(unsigned long value) override;
  void WriteArray_L_UINT16s(unsigned short const* items, long count) override;
  void WriteArray_L_UINT32s(unsigned long const* items, long count) override;
  void Write_B_UINT16(unsigned short value) override;
  void Write_B_UINT32(unsigned long value) override;
  void WriteArray_B_UINT16s(unsigned short const* items, long count) override;
  void WriteArray_B_UINT32s(unsigned long const* items, long count) override;
  long Seek(long offset, BSeekFlags from) override;
  long GetPosition() const override { return position; }
  long GetLength() const override { return dataLength; }
  void SetLength(long length) override;
  ZString GetFileName() const override;
  ZString GetFilePath() const override;
  ZString GetFullPath() const override;
  ZString GetFileType() const override;
  void SetFilePath(ZString) override {}
  void SetFileType(ZString) override {}

 private:
  bool TakeValue(void* out, int width, bool swap);
  // One value as wide as T; 0 past the end.
  template <class T>
  T Take(bool swap) {
    T v = 0;
    return TakeValue(&v, static_cast<int>(sizeof v), swap) ? v : 0;
  }
  // Up to count values as wide as T; the items past the end stay as they were.
  template <class T, class Item>
  void TakeArray(Item* items, long count, bool swap) {
    T v;
    for (long i = 0; i < count && dataLength - position >= static_cast<long>(sizeof v); ++i)
      if (TakeValue(&v, static_cast<int>(sizeof v), swap)) items[i] = v;
  }
  void PutValues(void const* items, int width, long count, bool swap);
  void Reserve(unsigned long size);
  void Empty();

  unsigned char* buffer = nullptr;
  unsigned long capacity = 0;
  long dataLength = 0;
  long position = 0;
  unsigned long growStep;
};
