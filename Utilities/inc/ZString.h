// The program's string value: a copy-on-write text whose buffer is shared by
// reference count between copies.
//
// The text is 0-terminated, normally UTF-8. Two measures never mix: the
// length (GetLength, IsEmpty) counts characters (bytes that are not UTF-8
// continuation bytes 0x80..0xBF), while every position and count passed to
// or returned by an operation is in bytes.
//
// Separate ZString objects sharing one buffer may be used on different
// threads (the count changes atomically); one object is not for concurrent use.
// Allocation failure throws RTXMemoryException (0x2001); a missing string
// table entry throws RTXResourceException (0x2002).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "CDList.h"

class ZString {
 public:
  // One allocation: this header, then the text and its terminator.
  struct ZStringData {
    int32_t nRefs;         // sharers; -1 for the shared empty representative
    int32_t nDataLength;   // characters (bytes after SetString / ReleaseBuffer(n))
    int32_t nAllocLength;  // bytes for text and terminator together
    char* data() { return reinterpret_cast<char*>(this + 1); }
  };

  ZString();
  ZString(char const* text);
  ZString(ZString const& other);
  ZString& operator=(ZString const& other);
  ZString& operator=(char const* text);
  ~ZString();

  int GetLength() const { return GetData()->nDataLength; }
  bool IsEmpty() const { return GetData()->nDataLength == 0; }
  long GetByteLength() const;

  operator char const*() const { return m_pchData; }
  char const* StringData() const { return m_pchData; }

  // The byte at a byte position; 0 for a position outside the buffer.
  char operator[](long index) const { return GetAt(index); }
  char GetAt(long index) const;

  // A malloc'ed copy of the text (byte length + 1 bytes); frees with FreeBuffer.
  char* GetString(long* byteLength) const;
  void FreeBuffer(char* buffer) const;

  int CompareNoCase(char const* other, unsigned long count = 0) const;

  ZString Left(long count) const;
  ZString Mid(long first, long count) const;
  ZString Mid(long first) const;
  ZString Right(long count) const;

  long Find(char ch, long after = -1) const;
  long Find(char const* pattern, long after = -1) const;
  long ReverseFind(char ch) const;
  ZString StringReplace(char const* find, char const* replace) const;

  ZString& operator+=(char const* text);
  ZString& operator+=(ZString const& text);

  void MakeUpper();
  void MakeLower();
  void TrimRight();
  void TrimLeft();
  void MakeEmpty();
  void SetString(char const* text);
  void FreeExtra();

  char* GetBuffer(long minBytes);
  char* GetBufferSetLength(long bytes);
  void ReleaseBuffer(long bytes = -1);

  void Format(char const* format, ...) __attribute__((format(printf, 2, 3)));
  void Format(unsigned long table, long key, ...);
  ZString MakeNumber() const;

  int LoadString(unsigned long table, long key);

  friend ZString operator+(ZString const& a, ZString const& b);
  friend ZString operator+(ZString const& a, char const* b);
  friend ZString operator+(char const* a, ZString const& b);

 private:
  static void Release(ZStringData* data);

  ZStringData* GetData() const { return reinterpret_cast<ZStringData*>(m_pchData) - 1; }
  bool IsRep() const;
  void Init();

  void AllocBuffer(long bytes);
  void AllocCopy(ZString& dest, long count, long index, long extra) const;
  void ConcatCopy(char const* a, long aBytes, char const* b, long bBytes);
  void AssignCopy(char const* text);
  void ConcatInPlace(char const* text);
  void CopyBeforeWrite();
  void CountLength();
  void Release();
  void FormatIt(char const* format, va_list args);

  char* m_pchData;
};

// Byte-wise, case-sensitive; a null C string compares as empty. Both operand
// orders are declared so that no comparison falls back to comparing pointers.
bool operator==(ZString const& a, char const* b);
bool operator==(char const* a, ZString const& b);
bool operator==(ZString const& a, ZString const& b);
bool operator!=(ZString const& a, char const* b);
bool operator!=(char const* a, ZString const& b);
bool operator!=(ZString const& a, ZString const& b);

// The shared empty representative and the pointer to its text.
extern ZString::ZStringData* const pEmptyStringData;
extern char const* const pEmptyString;

// String tables: arrays sorted by ascending key, ended by {-1, nullptr}.
struct ZStringResource {
  int32_t key;
  char const* text;
};

struct ResourceStruct : CDListNode {
  uint32_t id;
  int32_t entries;  // terminator not counted
  ZStringResource* table;
};

// Registers a table and returns its id (ids start at 0 and are never reused).
unsigned long AddStringResource(ZStringResource* table);
// 0, or the registry lock's status; an unknown id changes nothing.
int RemoveStringResource(unsigned long id);
