// The binary form of the record stream (the ".BIN" record files).
#include "file/filelib/records/BinaryFileStream.h"

#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/filelib/records/FileBuffer.h"

namespace {

// Stores record values as bare little-endian bytes and rebuilds them by position alone. Typed
// writes go through PutLE to WriteBytes and typed reads through ReadBytes to GetLE, both over the
// base class's fileBuffer. Since nothing in the file marks where a value starts, reads must follow
// the order and widths of the writes, and a skipped value must be passed over at its full size. A
// nonzero status means failure; endReached additionally records that the data ran short.
void PutLE(unsigned char* out, uint64_t value, int bytes) {
  // Shifting keeps the layout independent of the host's byte order: 0x1234 in 2 bytes is stored as
  // 34 12.
  for (int i = 0; i < bytes; i++) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLE(unsigned char const* in, int bytes) {
  uint64_t v = 0;
  // The byte is widened before the shift; as a plain int it could not be shifted by 32 or more for
  // the upper half of an 8-byte value.
  for (int i = 0; i < bytes; i++) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}

}  // namespace

BinaryFileStream::BinaryFileStream(FileVolume* vol, char const* name, unsigned long code, int m)
    : FileStream(vol, name, code, m) {}

BinaryFileStream::~BinaryFileStream() = default;

int BinaryFileStream::Open() {
  int status = FileStream::Open();
  if (status != 0) return status;
  // Versions are compared in mode 0 alone. With code version 0x100, disk versions 1 to 0x300 open,
  // with a log line when they differ, and 0x301 is refused. Success therefore doesn't mean the
  // versions match.
  if (mode == 0 && fileVersion != codeVersion) {
    // Version 0 is no record's: a file of zeros, as a crash leaves the
    // clusters given to a file before they were written. Taken for another
    // system's, it would give up the record's good copy.
    if (fileVersion == 0 || fileVersion > static_cast<uint32_t>(codeVersion + kMaxVersionAhead)) {
      Printf("%s: CORRUPTED BINARY FORMAT! DISK:%08x CODE:%08x", fileName.c_str(), fileVersion,
             codeVersion);
      // Closed here because the base open had already succeeded; the caller gets an error and no
      // open stream.
      Close();
      return ERR_DATA_CORRUPTED;
    }
    Printf("%s: DIFFERENT BINARY FORMATS DISK:%08x CODE:%08x", fileName.c_str(), fileVersion,
           codeVersion);
  }
  return 0;
}

int BinaryFileStream::ResetRecord() { return 0; }
int BinaryFileStream::WriteHeader(char const*) { return 0; }
int BinaryFileStream::ReadHeader(char const*) { return 0; }

// ---- bytes ------------------------------------------------------------------

int BinaryFileStream::WriteBytes(void const* data, int length) {
  // An empty write succeeds even without a buffer.
  if (length <= 0) return 0;
  if (fileBuffer == nullptr) return -1;
  int written = 0;
  int const status = fileBuffer->Write(data, length, &written);
  // A short write fails as well, since a missing byte would shift every value after it.
  return status == 0 && written == length ? 0 : -1;
}

int BinaryFileStream::ReadBytes(void* data, int length) {
  if (length <= 0) return 0;
  if (fileBuffer == nullptr) return ERR_END_OF_FILE;
  int got = 0;
  int const status = fileBuffer->Read(data, length, &got);
  // A buffer's own error is passed on unchanged and leaves endReached alone; a short read below
  // sets it.
  if (status != 0) return status;
  if (got == length) return 0;
  endReached = true;
  return ERR_END_OF_FILE;
}

// Passes over stored bytes by reading them, so the end of the file is seen
// on every kind of volume.
int BinaryFileStream::SkipBytes(unsigned long long length) {
  unsigned char scratch[512];
  while (length > 0) {
    int const n =
        length > sizeof scratch ? static_cast<int>(sizeof scratch) : static_cast<int>(length);
    int const status = ReadBytes(scratch, n);
    if (status != 0) return status;
    length -= static_cast<unsigned long long>(n);
  }
  return 0;
}

// ---- writing --------------------------------------------------------------

int BinaryFileStream::Write(unsigned long long value, char const*) {
  unsigned char b[8];
  PutLE(b, value, 8);
  return WriteBytes(b, 8);
}

int BinaryFileStream::Write(unsigned long value, char const*) {
  unsigned char b[4];
  // Cut to 32 bits first, because unsigned long is 64 bits wide on some platforms while the file
  // keeps 4 bytes.
  PutLE(b, static_cast<uint32_t>(value), 4);
  return WriteBytes(b, 4);
}

int BinaryFileStream::Write(unsigned short value, char const*) {
  unsigned char b[2];
  PutLE(b, value, 2);
  return WriteBytes(b, 2);
}

int BinaryFileStream::Write(unsigned char value, char const*) { return WriteBytes(&value, 1); }

// "AB" becomes 02 00 00 00 41 42 00: the length leaves out the zero byte that follows the text.
// Null is stored as an empty text, so a reader still finds a value in its place.
int BinaryFileStream::Write(char const* value, char const*) {
  if (value == nullptr) value = "";
  size_t const length = std::strlen(value);
  // The limit leaves room for the zero byte: 0x7FFFFFFE + 1 is the largest int WriteBytes can be
  // given.
  if (length > 0x7FFFFFFEu) return -1;  // a text no record holds
  unsigned char b[4];
  PutLE(b, static_cast<uint32_t>(length), 4);
  int status = WriteBytes(b, 4);
  if (status == 0) status = WriteBytes(value, static_cast<int>(length) + 1);
  return status;
}

int BinaryFileStream::Write(BaseChannelMask const* value, char const*) {
  // Null writes a default mask, keeping both words present in the file.
  BaseChannelMask const mask = value != nullptr ? *value : BaseChannelMask();
  int status = Write(mask.Tracks(0, 24), nullptr);
  if (status == 0) status = Write(mask.Tracks(24, 24), nullptr);
  return status;
}

int BinaryFileStream::Write(SampleNumber const* value, char const*) {
  SampleNumber const s = value != nullptr ? *value : SampleNumber();
  // Goes out as 8 bytes whatever sample64Flag says; the flag affects reading alone.
  return Write(static_cast<unsigned long long>(s.Sample()), nullptr);
}

int BinaryFileStream::Write(void const* data, int length) {
  if (data == nullptr) return length > 0 ? -1 : 0;
  return WriteBytes(data, length);
}

// ---- reading ----------------------------------------------------------------

int BinaryFileStream::SkipRead(unsigned long length, char const* key) {
  Printf("Skipping over '%s' [%08x bytes]", key != nullptr ? key : "",
         static_cast<unsigned>(length));
  if (length == 0) return 0;
  if (fileBuffer == nullptr) return ERR_END_OF_FILE;
  // Worked out before the seek so the position reached can be checked against it: 16 bytes from
  // position 100 must end at 116.
  unsigned long const target = fileBuffer->CurPos() + length;
  // The kinds of buffer answer a seek differently (a status, the new
  // position, or -1 on the network drive); where it stands tells them all.
  (void)fileBuffer->Seek(target);
  if (fileBuffer->CurPos() == target) return 0;
  endReached = true;
  return ERR_END_OF_FILE;
}

int BinaryFileStream::Read(unsigned long long* out, char const*, unsigned long long, int) {
  unsigned char b[8];
  int const status = ReadBytes(b, 8);
  // On failure the caller's value stays untouched, so a default set beforehand survives. A null
  // out still consumes the bytes.
  if (status == 0 && out != nullptr) *out = GetLE(b, 8);
  return status;
}

int BinaryFileStream::Read(unsigned long* out, char const*, unsigned long, int) {
  unsigned char b[4];
  int const status = ReadBytes(b, 4);
  if (status == 0 && out != nullptr) *out = static_cast<uint32_t>(GetLE(b, 4));
  return status;
}

int BinaryFileStream::Read(unsigned short* out, char const*, unsigned short, int) {
  unsigned char b[2];
  int const status = ReadBytes(b, 2);
  if (status == 0 && out != nullptr) *out = static_cast<unsigned short>(GetLE(b, 2));
  return status;
}

int BinaryFileStream::Read(unsigned char* out, char const*, unsigned char, int) {
  unsigned char b = 0;
  int const status = ReadBytes(&b, 1);
  if (status == 0 && out != nullptr) *out = b;
  return status;
}

int BinaryFileStream::Read(char* out, int size, char const*, char const*, int) {
  unsigned char b[4];
  int status = ReadBytes(b, 4);
  if (status != 0) return status;
  unsigned long long const length = GetLE(b, 4);
  // Added in 64 bits, so a stored length of 0xFFFFFFFF doesn't wrap to 0.
  unsigned long long const stored = length + 1;  // with its zero byte
  if (out == nullptr || size <= 0) return SkipBytes(stored);
  unsigned long long const keep = length < static_cast<unsigned long long>(size)
                                      ? length
                                      : static_cast<unsigned long long>(size - 1);
  // Read into the caller's buffer only what it holds: the kept characters,
  // and the zero byte too when the whole text fits.
  unsigned long long const direct = keep == length ? stored : keep;
  status = ReadBytes(out, static_cast<int>(direct));
  if (status == 0) status = SkipBytes(stored - direct);
  // A failure after the length was read leaves an empty text, never a partial one.
  out[status == 0 ? keep : 0] = '\0';
  return status;
}

int BinaryFileStream::Read(BaseChannelMask* out, char const*, BaseChannelMask, int) {
  unsigned long word0 = 0;
  unsigned long word1 = 0;
  int status = Read(&word0, nullptr, 0UL, 0);
  if (status == 0) status = Read(&word1, nullptr, 0UL, 0);
  // Stored even after a failure: a word that could not be read becomes 0, unlike the number reads,
  // which keep the caller's value.
  if (out != nullptr) {
    out->Mask(0, word0);
    out->Mask(1, word1);
  }
  return status;
}

int BinaryFileStream::Read(SampleNumber* out, char const*, SampleNumber, int) {
  if (sample64Flag) {
    unsigned long long v = 0;
    int const status = Read(&v, nullptr, 0ULL, 0);
    if (status == 0 && out != nullptr) *out = static_cast<long long>(v);
    return status;
  }
  unsigned long word = 0;
  int const status = Read(&word, nullptr, 0UL, 0);
  // The 4-byte form is converted by SampleNumberFromWord rather than assigned directly.
  if (status == 0 && out != nullptr) *out = SampleNumberFromWord(word);
  return status;
}

int BinaryFileStream::Read(void* data, int length) {
  if (data == nullptr) return length > 0 ? ERR_END_OF_FILE : 0;
  return ReadBytes(data, length);
}
