// The record stream every persistent record of the machine goes through.
#include "file/filelib/records/FileStream.h"

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileVolume.h"

namespace {
constexpr char kVersionRecord[] = "VersionRecord";
constexpr char kVersionKey[] = "VersionNumber";
}  // namespace

// Only stores the settings; no file is touched until Open. A null name becomes an empty string.
FileStream::FileStream(FileVolume* vol, char const* name, unsigned long code, int m)
    : fileName(name != nullptr ? name : ""),
      mode(m),
      volume(vol),
      codeVersion(static_cast<uint32_t>(code)),
      fileVersion(static_cast<uint32_t>(code)) {}

FileStream::~FileStream() = default;

int FileStream::Open() {
  if (fileBuffer != nullptr) Close();  // a second Open starts over
  // An earlier Open may have put another file's version here.
  fileVersion = codeVersion;
  if (volume == nullptr || !volume->IsMounted()) {
    Printf("Volume not mounted");
    return -1;
  }

  FileBuffer* buffer = nullptr;
  int status = volume->FileOpen(&buffer, fileName.c_str(), mode, false, false);
  if (status != 0) {
    Close();
    return status;
  }
  if (buffer == nullptr) {
    Close();
    return ERR_NO_MEMORY;
  }
  fileBuffer = buffer;
  DropReadAhead();

  // The version record comes first in the file, so it is written or read before the caller's own
  // records. When reading, the code's version is the fallback for the key; a stored value replaces
  // it in fileVersion.
  if (IsWriting()) {
    status = WriteHeader(kVersionRecord);
    if (status == 0) status = Write(static_cast<unsigned long>(codeVersion), kVersionKey);
  } else {
    status = ReadHeader(kVersionRecord);
    if (status == 0) {
      unsigned long stored = fileVersion;
      status = Read(&stored, kVersionKey, fileVersion, 0);
      if (status == 0) fileVersion = static_cast<uint32_t>(stored);
    }
  }
  if (status != 0) {
    // The result of this Close is ignored so that the caller gets the error that made opening
    // fail.
    Close();
    return status;
  }
  return 0;
}

int FileStream::Close() {
  DropReadAhead();
  if (fileBuffer == nullptr) return 0;
  FileBuffer* buffer = fileBuffer;
  // Cleared before the volume is called, so a second Close finds no buffer and returns 0.
  fileBuffer = nullptr;
  int status = volume != nullptr ? volume->FileClose(buffer) : -1;
  // The volume deletes the buffer only when it closed; after a failed close
  // nothing else will ever use it.
  if (status != 0) delete buffer;
  return status;
}

int FileStream::DumpFile() {
  Printf("Currently does not work for non-TextFileStreams!\n");
  return 0;
}

int FileStream::SeekToBeginning() {
  DropReadAhead();
  return fileBuffer != nullptr ? fileBuffer->SeekToBeginning() : -1;
}

int FileStream::SeekToEnd() {
  DropReadAhead();
  return fileBuffer != nullptr ? fileBuffer->SeekToEnd() : -1;
}

// Moves the buffer back to where the reader really is. If 64 bytes were read ahead from position 0
// and 10 were used, 54 are unread and the position goes from 64 back to 10. The unread count has
// to be taken before the read-ahead is dropped.
int FileStream::SettleReadAhead() {
  size_t const unread = readAhead.size() - readAt;
  DropReadAhead();
  if (unread == 0 || fileBuffer == nullptr) return 0;
  unsigned long const at = fileBuffer->CurPos() - unread;
  // The kinds of buffer answer a seek differently; the position tells.
  fileBuffer->Seek(at);
  return fileBuffer->CurPos() == at ? 0 : ERR_FILE_WRITE;
}

// The value passes through 32 unsigned bits: a fallback of -1 travels as 4294967295 and becomes -1
// again. The output is set even when the read fails.
int FileStream::Read(int* out, char const* key, int fallback) {
  unsigned long value = static_cast<uint32_t>(fallback);
  int status = Read(&value, key, static_cast<uint32_t>(fallback), 0);
  if (out != nullptr) *out = static_cast<int>(static_cast<uint32_t>(value));
  return status;
}

// Where long has 64 bits, leaving out the int32_t step would turn a stored -1 into 4294967295.
int FileStream::Read(long* out, char const* key, long fallback) {
  unsigned long value = static_cast<uint32_t>(fallback);
  int status = Read(&value, key, static_cast<uint32_t>(fallback), 0);
  // A long of the record formats is 32 bits wide.
  if (out != nullptr) *out = static_cast<int32_t>(static_cast<uint32_t>(value));
  return status;
}

int FileStream::Read(unsigned int* out, char const* key, unsigned int fallback) {
  unsigned long value = fallback;
  int status = Read(&value, key, static_cast<unsigned long>(fallback), 0);
  if (out != nullptr) *out = static_cast<uint32_t>(value);
  return status;
}

// Narrowing to 32 bits first keeps a negative value from being sign-extended in a wider long, so
// -1 is passed on as 4294967295, the form the int Read converts back.
int FileStream::Write(int value, char const* key) {
  return Write(static_cast<unsigned long>(static_cast<uint32_t>(value)), key);
}

int FileStream::Write(unsigned int value, char const* key) {
  return Write(static_cast<unsigned long>(value), key);
}
