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

#include "file/filelib/FileStream.h"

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
  int ResetRecord() override;
  int WriteHeader(char const* record) override;
  int Write(unsigned long long value, char const* key) override;
  int Write(unsigned long value, char const* key) override;
  int Write(unsigned short value, char const* key) override;
  int Write(unsigned char value, char const* key) override;
  int Write(char const* value, char const* key) override;
  int Write(BaseChannelMask const* value, char const* key) override;
  int Write(SampleNumber const* value, char const* key) override;
  int Write(void const* data, int length) override;
  int SkipRead(unsigned long length, char const* key) override;
  int ReadHeader(char const* record) override;
  int Read(unsigned long long* out, char const* key, unsigned long long fallback,
           int index = 0) override;
  int Read(unsigned long* out, char const* key, unsigned long fallback, int index = 0) override;
  int Read(unsigned short* out, char const* key, unsigned short fallback, int index = 0) override;
  int Read(unsigned char* out, char const* key, unsigned char fallback, int index = 0) override;
  // A stored text longer than the buffer keeps its first size - 1
  // characters; the rest is passed over so the values after it stay in
  // place.
  int Read(char* out, int size, char const* key, char const* fallback, int index = 0) override;
  int Read(BaseChannelMask* out, char const* key, BaseChannelMask fallback, int index = 0) override;
  int Read(SampleNumber* out, char const* key, SampleNumber fallback, int index = 0) override;
  int Read(void* data, int length) override;

 private:
  int WriteBytes(void const* data, int length);
  int ReadBytes(void* data, int length);
  int SkipBytes(unsigned long long length);
};
