// The text form of the record stream (the ".TXT" record files).
//
// A record on disk: an empty line, "BEGIN=<record>", one "key=value" line
// per field in the order written, "END=<record>"; every line ends with CR
// LF. Numbers are lower-case hexadecimal, zero-padded to their width
// ("%016llx", "%08lx", "%04x", "%02x"); texts stand as they are, except
// that a carriage return or line feed inside one is written as a blank, so
// that a text cannot break its record into further lines. A channel
// mask and a sample position outside the old 32-bit range take a second
// line under the key with "High" appended.
//
// Reading tolerates added, missing and reordered records and keys: a
// missing record or key yields the caller's fallback, an unknown key is
// ignored, and a record that a newer file holds and this code does not know
// is skipped. Lines are read in pieces of at most 99 characters; keys keep
// 29 characters, values 79.
#pragma once

#include <string>
#include <vector>

#include "file/filelib/records/FileStream.h"

class TextFileStream : public FileStream {
 public:
  static constexpr int kMaxFields = 999;
  static constexpr int kMaxLine = 99;   // characters of one line piece
  static constexpr int kMaxKey = 29;    // characters kept of a key read
  static constexpr int kMaxValue = 79;  // characters kept of a value read

  TextFileStream(FileVolume* volume, char const* name, unsigned long codeVersion, int mode);
  ~TextFileStream() override;

  using FileStream::Read;
  using FileStream::Write;

  int Open() override;
  // In mode 1 the pending record is written first; the first failure is
  // returned and the file is closed in any case.
  int Close() override;
  // Write of raw data: it has no text form, nothing happens.
#define MORVU_FILESTREAM_OVERRIDE(op) op override;
  MORVU_FILESTREAM_RECORD_OPS(MORVU_FILESTREAM_OVERRIDE)
#undef MORVU_FILESTREAM_OVERRIDE
  // Logs the whole file from its beginning, line by line.
  int DumpFile() override;

  // The fields of the record in memory (the one being written, or the one
  // read last, BEGIN and END included).
  int FieldCount() const { return fieldCount; }
  char const* Key(int n) const { return n >= 0 && n < fieldCount ? keys[n] : nullptr; }
  char const* Value(int n) const { return n >= 0 && n < fieldCount ? values[n] : nullptr; }
  int LineCount() const { return lineCount; }

 private:
  int AddField(char const* key, char const* value);
  int WriteRecord();
  void WriteLine(char const* key, char const* value);
  void WriteChars(char const* text) { pending += text; }
  int WritePending();
  int ReadLine(char* line);
  static void SplitLine(char* line, char* key, char* value);
  int ReadRecord();
  // The value of the index-th field with exactly this key; null when absent
  // or when no record is loaded.
  char const* FindField(char const* key, int index) const;
  char const* RecordName() const;
  unsigned long ReadWord(char const* key, unsigned long fallback, int index, bool* found) const;

  static constexpr int kReadBlock = 4096;
  std::string currentRecord;         // the record being written
  std::string pending;               // the record's text on its way to the file
  std::vector<size_t> pendingLines;  // where in it the line counter counts one
  bool readOne = false;              // the buffer failed a block: a character at a time
  bool hasRecord = false;            // WriteHeader has named one
  int32_t recordLoaded = 1;
  int32_t lineCount = 0;
  int32_t recordStartLine = 0;
  int32_t fieldCount = 0;
  char* keys[kMaxFields] = {};
  char* values[kMaxFields] = {};
};
