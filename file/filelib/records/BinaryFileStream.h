// The binary form of the record stream (the ".BIN" record files).
//
// A file is the 4-byte version number followed by the values of every Write
// in call order, little-endian, with no names: 8 bytes for unsigned 64-bit
// values and for sample positions, 4 for 32-bit values, 2 and 1 for the
// 16- and 8-bit ones; a text is its 32-bit length, its characters and a zero
// byte; a channel mask its two 32-bit words (tracks 0-23, then 24-47).
// Record headers do nothing and reads ignore key, fallback and index: the
// reader must know from the file version which values the file holds.
// Sample positions are read as 8 bytes only when the 64-bit sample flag is
// set, else as 4.
#pragma once

#include "file/filelib/records/FileStream.h"

class BinaryFileStream : public FileStream {
 public:
  // A file version beyond the code version by more than this is taken for
  // corruption.
  static constexpr uint32_t kMaxVersionAhead = 512;

  BinaryFileStream(FileVolume* volume, char const* name, unsigned long codeVersion, int mode);
  ~BinaryFileStream() override;

  using FileStream::Read;
  using FileStream::Write;

  int Open() override;
  // A read ran into the end of the file (records that tolerate an early end
  // read on with their defaults; a caller can still tell).
  bool EndReached() const { return endReached; }
  // Read of a text: a stored text longer than the buffer keeps its first
  // size - 1 characters; the rest is passed over so the values after it
  // stay in place.
#define MORVU_FILESTREAM_OVERRIDE(op) op override;
  MORVU_FILESTREAM_RECORD_OPS(MORVU_FILESTREAM_OVERRIDE)
#undef MORVU_FILESTREAM_OVERRIDE

 private:
  int WriteBytes(void const* data, int length);
  int ReadBytes(void* data, int length);
  int SkipBytes(unsigned long long length);

  bool endReached = false;
};
