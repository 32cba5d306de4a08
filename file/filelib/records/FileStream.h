// The record stream every persistent record of the machine goes through.
//
// A record class writes itself once, as a sequence of WriteHeader and Write
// calls, and reads itself back with the mirror sequence of ReadHeader and
// Read calls; the stream decides the encoding:
//   TextFileStream    the ".TXT" files: lines of key=value, records framed by
//                     BEGIN and END lines, tolerant of added, missing and
//                     reordered records and keys;
//   BinaryFileStream  the ".BIN" files: the values alone, little-endian, in
//                     call order; the reader must know the file's version.
//
// Both begin with a version record ("VersionRecord" / "VersionNumber")
// written and read by Open. Operations return program statuses
// (ErrorCodes.h): 27 for the end of the file or a short read, 3 for no
// memory, 5 for corrupted data, -1 for a short write or an unmounted volume;
// statuses of the volume's FileOpen and FileClose pass through.
//
// Widths are those of the record formats, not of the host: "unsigned long"
// values are 32-bit fields (higher bits are not stored, values read never
// exceed 0xFFFFFFFF).
//
// A stream belongs to the task that made it and takes no lock of its own.
// The operations keep their table order (subclasses rely on it).
#pragma once

#include <cstdint>
#include <string>

#include "ChannelMask.h"
#include "SampleNumber.h"

class FileBuffer;
class FileVolume;

// The operations 4 to 23 of the stream, in table order, declared once: the
// base declares them pure and each form overrides the whole list.
#define MORVU_FILESTREAM_RECORD_OPS(X)                                                        \
  X(int ResetRecord())                                                                        \
  X(int WriteHeader(char const* record))                                                      \
  X(int Write(unsigned long long value, char const* key))                                     \
  X(int Write(unsigned long value, char const* key))                                          \
  X(int Write(unsigned short value, char const* key))                                         \
  X(int Write(unsigned char value, char const* key))                                          \
  X(int Write(char const* value, char const* key))                                            \
  X(int Write(BaseChannelMask const* value, char const* key))                                 \
  X(int Write(SampleNumber const* value, char const* key))                                    \
  X(int Write(void const* data, int length))                                                  \
  X(int SkipRead(unsigned long length, char const* key))                                      \
  X(int ReadHeader(char const* record))                                                       \
  X(int Read(unsigned long long* out, char const* key, unsigned long long fallback,           \
             int index = 0))                                                                  \
  X(int Read(unsigned long* out, char const* key, unsigned long fallback, int index = 0))     \
  X(int Read(unsigned short* out, char const* key, unsigned short fallback, int index = 0))   \
  X(int Read(unsigned char* out, char const* key, unsigned char fallback, int index = 0))     \
  X(int Read(char* out, int size, char const* key, char const* fallback, int index = 0))      \
  X(int Read(BaseChannelMask* out, char const* key, BaseChannelMask fallback, int index = 0)) \
  X(int Read(SampleNumber* out, char const* key, SampleNumber fallback, int index = 0))       \
  X(int Read(void* data, int length))

class FileStream {
 public:
  // Nothing is opened. Mode: 0 read, 1 write (create or replace), 2 read and
  // write of an existing file; the stream treats 0 and 2 as reading.
  FileStream(FileVolume* volume, char const* name, unsigned long codeVersion, int mode);
  FileStream(FileStream const&) = delete;
  FileStream& operator=(FileStream const&) = delete;

  // 1: frees what the stream holds but neither writes nor closes: owners
  // call Close first.
  virtual ~FileStream();
  // 2: opens the file and writes or reads the version record; on failure
  // the stream is closed again.
  virtual int Open();
  // 3: closes through the volume's FileClose; 0 when nothing is open.
  virtual int Close();
  // 4 to 23: every form implements these (MORVU_FILESTREAM_RECORD_OPS).
  // Writes 5 to 13; reads 14 to 23, where index selects the occurrence of a
  // key repeated within one record (0 the first), and the text read copies
  // at most size - 1 characters and a terminator.
#define MORVU_FILESTREAM_PURE(op) virtual op = 0;
  MORVU_FILESTREAM_RECORD_OPS(MORVU_FILESTREAM_PURE)
#undef MORVU_FILESTREAM_PURE
  // 24: logs the file (the text form only).
  virtual int DumpFile();

  int SeekToBeginning();
  int SeekToEnd();

  unsigned long FileVersion() const { return fileVersion; }
  unsigned long CodeVersion() const { return codeVersion; }
  // Binary form: sample positions take 8 bytes when set, else 4. The reader
  // of a record sets it from the file version; the stream never does.
  int Sample64Flag() const { return sample64Flag; }
  void Sample64Flag(int flag) { sample64Flag = flag; }

  // 32-bit conveniences over slots 7 and 17 (index 0).
  int Read(int* out, char const* key, int fallback);
  int Read(long* out, char const* key, long fallback);
  int Read(unsigned int* out, char const* key, unsigned int fallback);
  int Write(int value, char const* key);
  // 32-bit words of the records are unsigned int here (unsigned long is
  // wider on this host); they go to slot 7 as well.
  int Write(unsigned int value, char const* key);

  char const* FileName() const { return fileName.c_str(); }
  int Mode() const { return mode; }
  bool IsOpen() const { return fileBuffer != nullptr; }

 protected:
  bool IsWriting() const { return mode == 1; }

  // The text form reads its file in blocks: readAhead holds a block, readAt
  // the stream's place in it. Whatever moves the file's position drops it;
  // a write after reading first puts the file back at the stream's place.
  void DropReadAhead() {
    readAhead.clear();
    readAt = 0;
  }
  int SettleReadAhead();
  std::string readAhead;
  size_t readAt = 0;

  std::string fileName;  // the path on the volume
  int32_t mode;
  FileBuffer* fileBuffer = nullptr;  // null while closed
  FileVolume* volume;
  uint32_t codeVersion;
  uint32_t fileVersion;
  int32_t sample64Flag = 0;
};
