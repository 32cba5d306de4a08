// The text form of the record stream (the ".TXT" record files).
#include "file/filelib/records/TextFileStream.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"

namespace {

constexpr char kBegin[] = "BEGIN";
constexpr char kEnd[] = "END";
constexpr char kHigh[] = "High";
constexpr char kKeyDelimiters[] = " \t\r\n=";

std::string HighKey(char const* key) { return std::string(key != nullptr ? key : "") + kHigh; }

char* CopyText(char const* text) {
  size_t const n = std::strlen(text);
  char* copy = new (std::nothrow) char[n + 1];
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

// Hexadecimal as the recorder's 32-bit strtoul reads it: leading digits
// only, a minus sign negates, and a number too large for 32 bits saturates
// at 0xFFFFFFFF.
unsigned long ParseWord(char const* text) {
  char const* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) p++;
  bool const negative = *p == '-';
  errno = 0;
  unsigned long long v = std::strtoull(text, nullptr, 16);
  if (errno == ERANGE) return 0xFFFFFFFFUL;
  if (negative) v = 0 - v;  // back to the magnitude
  if (v > 0xFFFFFFFFULL) return 0xFFFFFFFFUL;
  return negative ? static_cast<uint32_t>(0 - static_cast<uint32_t>(v)) : static_cast<uint32_t>(v);
}

unsigned long long ParseLong(char const* text) { return std::strtoull(text, nullptr, 16); }

}  // namespace

TextFileStream::TextFileStream(FileVolume* vol, char const* name, unsigned long code, int m)
    : FileStream(vol, name, code, m) {}

TextFileStream::~TextFileStream() { ResetRecord(); }

int TextFileStream::Open() {
  recordLoaded = 1;
  readOne = false;
  lineCount = 0;
  recordStartLine = 0;
  hasRecord = false;
  currentRecord.clear();
  ResetRecord();
  int status = FileStream::Open();
  if (status != 0) return status;
  if (mode == 0 && fileVersion != codeVersion) {
    Printf("%s: TEXT FORMAT DIFFERS DISK:%08x CODE:%08x", fileName.c_str(), fileVersion,
           codeVersion);
  }
  return 0;
}

int TextFileStream::Close() {
  int status = 0;
  if (IsWriting()) {
    if (fileBuffer != nullptr) {
      status = WriteRecord();
    } else {
      ResetRecord();
      hasRecord = false;
    }
  }
  int const closed = FileStream::Close();
  return status != 0 ? status : closed;
}

int TextFileStream::ResetRecord() {
  for (int n = 0; n < fieldCount; n++) {
    delete[] keys[n];
    delete[] values[n];
    keys[n] = nullptr;
    values[n] = nullptr;
  }
  fieldCount = 0;
  return 0;
}

// ---- writing --------------------------------------------------------------

int TextFileStream::AddField(char const* key, char const* value) {
  if (key == nullptr) key = "";
  if (value == nullptr) value = "";
  if (fieldCount >= kMaxFields) {
    Printf("TextFileStream::AddField(%s,%s): NO MORE FIELDS!", key, value);
    return 0;
  }
  char* k = CopyText(key);
  char* v = k != nullptr ? CopyText(value) : nullptr;
  if (v == nullptr) {
    delete[] k;
    Printf("TextFileStream::AddField(%s,%s): NULL STRING", key, value);
    return ERR_NO_MEMORY;
  }
  keys[fieldCount] = k;
  values[fieldCount] = v;
  fieldCount++;
  return 0;
}

int TextFileStream::WriteHeader(char const* record) {
  int const status = WriteRecord();
  currentRecord = record != nullptr ? record : "";
  hasRecord = true;
  return status;
}

int TextFileStream::Write(unsigned long long value, char const* key) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", value);
  return AddField(key, text);
}

int TextFileStream::Write(unsigned long value, char const* key) {
  char text[12];
  std::snprintf(text, sizeof text, "%08lx",
                static_cast<unsigned long>(static_cast<uint32_t>(value)));
  return AddField(key, text);
}

int TextFileStream::Write(unsigned short value, char const* key) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
  return AddField(key, text);
}

int TextFileStream::Write(unsigned char value, char const* key) {
  char text[4];
  std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(value));
  return AddField(key, text);
}

int TextFileStream::Write(char const* value, char const* key) {
  if (value == nullptr || std::strpbrk(value, "\r\n") == nullptr) return AddField(key, value);
  // A line break inside a value would end its line early and let the rest
  // read as further lines (an END among them cuts the record short).
  std::string flat(value);
  for (char& c : flat)
    if (c == '\r' || c == '\n') c = ' ';
  return AddField(key, flat.c_str());
}

int TextFileStream::Write(BaseChannelMask const* value, char const* key) {
  BaseChannelMask const mask = value != nullptr ? *value : BaseChannelMask();
  int status = Write(mask.Tracks(0, 24), key);
  if (status == 0) status = Write(mask.Tracks(24, 24), HighKey(key).c_str());
  return status;
}

int TextFileStream::Write(SampleNumber const* value, char const* key) {
  SampleNumber const s = value != nullptr ? *value : SampleNumber();
  int status = Write(SampleNumberLowWord(s), key);
  if (status == 0 && !SampleNumberFitsOneWord(s))
    status = Write(SampleNumberHighWord(s), HighKey(key).c_str());
  return status;
}

int TextFileStream::Write(void const*, int) { return 0; }

int TextFileStream::SkipRead(unsigned long, char const*) { return 0; }

int TextFileStream::Read(void*, int) { return 0; }

void TextFileStream::WriteLine(char const* key, char const* value) {
  WriteChars(key);
  pendingLines.push_back(pending.size());
  WriteChars("=");
  WriteChars(value);
  pendingLines.push_back(pending.size());
  WriteChars("\r\n");
}

int TextFileStream::WritePending() {
  int const base = lineCount;
  lineCount += static_cast<int>(pendingLines.size());
  int status = fileBuffer != nullptr ? SettleReadAhead() : -1;
  int written = 0;
  int const length = static_cast<int>(pending.size());
  if (status == 0) status = fileBuffer->Write(pending.data(), length, &written);
  // A block the buffer did not take whole goes on a character at a time
  // from where it stopped, so that what the file holds, and the line the
  // message names, are those of the first character refused.
  bool const whole = status == 0 && written == length;
  for (int at = written; !whole && at < length; at++) {
    int one = 0;
    status =
        fileBuffer != nullptr ? fileBuffer->Write(&pending[static_cast<size_t>(at)], 1, &one) : -1;
    if (status != 0 || one != 1) {
      int line = base;
      for (size_t end : pendingLines) line += end <= static_cast<size_t>(at) ? 1 : 0;
      Printf("%s(%d): ERR = %02xH: Can't write char", fileName.c_str(), line,
             static_cast<unsigned>(status));
      pending.clear();
      pendingLines.clear();
      return -1;
    }
  }
  pending.clear();
  pendingLines.clear();
  return 0;
}

// A record goes to the file buffer as one block once it is whole: one
// transfer a record instead of one a character, and a record that was
// written is with the buffer as soon as WriteRecord returns, as before.
int TextFileStream::WriteRecord() {
  if (!hasRecord) return 0;  // fields so far join the next record
  char const* name = currentRecord.c_str();
  pending.clear();
  pendingLines.clear();
  WriteChars("\r\n");
  WriteLine(kBegin, name);
  for (int n = 0; n < fieldCount; n++) WriteLine(keys[n], values[n]);
  WriteLine(kEnd, name);
  int const status = WritePending();
  ResetRecord();
  currentRecord.clear();
  hasRecord = false;
  return status;
}

// ---- reading ----------------------------------------------------------------

// One line up to and including its line feed, at most kMaxLine characters;
// line holds kMaxLine + 1 bytes. A last line without line feed still
// counts; with nothing left: 27.
int TextFileStream::ReadLine(char* line) {
  int length = 0;
  line[0] = '\0';
  if (fileBuffer == nullptr) return ERR_END_OF_FILE;
  while (length < kMaxLine) {
    if (readAt == readAhead.size()) {
      // The file is read a block at a time; the stream takes what it needs.
      readAhead.resize(kReadBlock);
      readAt = 0;
      int got = 0;
      int status = fileBuffer->Read(readAhead.data(), readOne ? 1 : kReadBlock, &got);
      // A block the buffer cannot read is read a character at a time from
      // then on, so that the error comes where it came before and every
      // line before it is read.
      if (status != 0 && !readOne) {
        readOne = true;
        status = fileBuffer->Read(readAhead.data(), 1, &got);
      }
      readAhead.resize(status == 0 && got > 0 ? static_cast<size_t>(got) : 0);
      if (status != 0) {
        Printf("%s(%d): ERR = %02xH, Can't read char", fileName.c_str(), lineCount,
               static_cast<unsigned>(status));
        line[length] = '\0';
        return status;
      }
      if (readAhead.empty()) break;
    }
    char const c = readAhead[readAt++];
    line[length++] = c;
    if (c == '\n') break;
  }
  line[length] = '\0';
  if (length == 0) return ERR_END_OF_FILE;
  lineCount++;
  return 0;
}

// The key is the first token of the line; the value the rest after the one
// delimiter that ended the key, up to the first CR or LF. key holds
// kMaxKey + 1 bytes, value kMaxValue + 1.
void TextFileStream::SplitLine(char* line, char* key, char* value) {
  key[0] = '\0';
  value[0] = '\0';
  char* const end = line + std::strlen(line);
  // strtok keeps its place in a static: one split at a time in the program.
  RTXSemaphoreBlock block(FileSystem::StrtokSem(), 0);
  char* token = std::strtok(line, kKeyDelimiters);
  if (token == nullptr) return;
  size_t const keyLength = std::strlen(token);
  size_t const keyKept = keyLength < static_cast<size_t>(kMaxKey) ? keyLength : kMaxKey;
  std::memcpy(key, token, keyKept);
  key[keyKept] = '\0';
  char* rest = token + keyLength;
  if (rest < end) rest++;  // past the delimiter strtok cut
  size_t const valueLength = std::strcspn(rest, "\r\n");
  int const keep =
      valueLength > static_cast<size_t>(kMaxValue) ? kMaxValue : static_cast<int>(valueLength);
  std::memcpy(value, rest, static_cast<size_t>(keep));
  value[keep] = '\0';
}

int TextFileStream::ReadRecord() {
  ResetRecord();
  recordStartLine = lineCount;
  bool inRecord = false;
  char line[kMaxLine + 1];
  char key[kMaxKey + 1];
  char value[kMaxValue + 1];
  for (;;) {
    int const status = ReadLine(line);
    if (status != 0) return status;
    SplitLine(line, key, value);
    if (key[0] == '\0' || value[0] == '\0') continue;
    bool const isEnd = std::strcmp(key, kEnd) == 0;
    if (std::strcmp(key, kBegin) == 0) inRecord = true;
    // A lost field (no memory) leaves the rest of the record readable.
    if (inRecord || isEnd) (void)AddField(key, value);
    if (isEnd) return 0;
  }
}

char const* TextFileStream::FindField(char const* key, int index) const {
  if (!recordLoaded || key == nullptr || index < 0) return nullptr;
  for (int n = 0; n < fieldCount; n++) {
    if (std::strcmp(keys[n], key) == 0 && index-- == 0) return values[n];
  }
  return nullptr;
}

char const* TextFileStream::RecordName() const {
  for (int n = 0; n < fieldCount; n++)
    if (std::strcmp(keys[n], kBegin) == 0) return values[n];
  return "";
}

int TextFileStream::ReadHeader(char const* record) {
  if (record == nullptr) record = "";
  for (;;) {
    if (recordLoaded) {
      int const status = ReadRecord();
      if (status != 0) return status;
    }
    char const* found = RecordName();
    if (std::strcmp(found, record) == 0) {
      recordLoaded = 1;
      return 0;
    }
    if (fileVersion <= codeVersion) {
      Printf("%s(%d): %s found but %s expected.  Using defaults for %s", fileName.c_str(),
             recordStartLine, found, record, record);
      recordLoaded = 0;
      return 0;
    }
    Printf("%s(%d): %s found but %s expected.  Ignoring %s", fileName.c_str(), recordStartLine,
           found, record, found);
    recordLoaded = 1;
  }
}

unsigned long TextFileStream::ReadWord(char const* key, unsigned long fallback, int index,
                                       bool* found) const {
  char const* text = FindField(key, index);
  if (found != nullptr) *found = text != nullptr;
  return text != nullptr ? ParseWord(text) : static_cast<uint32_t>(fallback);
}

int TextFileStream::Read(unsigned long long* out, char const* key, unsigned long long fallback,
                         int index) {
  char const* text = FindField(key, index);
  if (out != nullptr) *out = text != nullptr ? ParseLong(text) : fallback;
  return 0;
}

int TextFileStream::Read(unsigned long* out, char const* key, unsigned long fallback, int index) {
  unsigned long const v = ReadWord(key, fallback, index, nullptr);
  if (out != nullptr) *out = v;
  return 0;
}

int TextFileStream::Read(unsigned short* out, char const* key, unsigned short fallback, int index) {
  unsigned long const v = ReadWord(key, fallback, index, nullptr);
  if (out != nullptr) *out = static_cast<unsigned short>(v);
  return 0;
}

int TextFileStream::Read(unsigned char* out, char const* key, unsigned char fallback, int index) {
  unsigned long const v = ReadWord(key, fallback, index, nullptr);
  if (out != nullptr) *out = static_cast<unsigned char>(v);
  return 0;
}

int TextFileStream::Read(char* out, int size, char const* key, char const* fallback, int index) {
  if (out == nullptr || size <= 0) return 0;
  char const* text = FindField(key, index);
  if (text == nullptr) text = fallback != nullptr ? fallback : "";
  // Bounded by the caller's buffer, the fallback as well; the fallback may
  // be the buffer itself.
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memmove(out, text, n);
  out[n] = '\0';
  return 0;
}

int TextFileStream::Read(BaseChannelMask* out, char const* key, BaseChannelMask fallback,
                         int index) {
  unsigned long const low = ReadWord(key, fallback.Mask(0), index, nullptr);
  unsigned long const high = ReadWord(HighKey(key).c_str(), fallback.Mask(1), index, nullptr);
  if (out != nullptr) {
    out->Mask(0, low);
    out->Mask(1, high);
  }
  return 0;
}

int TextFileStream::Read(SampleNumber* out, char const* key, SampleNumber fallback, int index) {
  unsigned long const low = ReadWord(key, SampleNumberLowWord(fallback), index, nullptr);
  bool hasHigh = false;
  unsigned long const high =
      ReadWord(HighKey(key).c_str(), SampleNumberHighWord(fallback), index, &hasHigh);
  if (out != nullptr) *out = hasHigh ? SampleNumberFromWords(low, high) : SampleNumberFromWord(low);
  return 0;
}

int TextFileStream::DumpFile() {
  int status = SeekToBeginning();
  if (status != 0) {
    Printf("FileStream::DumpFile:Error with SeekToBeginning! %s\n", ErrorText(status));
    return status;
  }
  char line[kMaxLine + 1];
  for (;;) {
    status = ReadLine(line);
    if (status == ERR_END_OF_FILE) return 0;
    if (status != 0) {
      Printf("FileStream::DumpFile:Error with ReadLine! %s\n", ErrorText(status));
      return status;
    }
    size_t const length = std::strlen(line);
    for (size_t at = 0; at < length; at += 79) {
      char piece[80];
      std::snprintf(piece, sizeof piece, "%.79s", line + at);
      Printf("%s", piece);
    }
  }
}
