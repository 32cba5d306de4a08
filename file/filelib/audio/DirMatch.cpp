// The search cursor over one folder of the FAT audio volume.
#include "file/filelib/audio/DirMatch.h"

#include <cctype>
#include <cstring>

#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileSystem.h"
#include "platform/kernel/Errors.h"

namespace {

bool RestIs(char const* pattern, int at, int length, char const* rest) {
  int const n = static_cast<int>(std::strlen(rest));
  return length - at == n && std::strncmp(pattern + at, rest, static_cast<size_t>(n)) == 0;
}

// The used length of a blank-padded field. Comparing the fields at full
// width would let a star stop at the first padding blank, so "*.*" would miss
// every name shorter than the field.
int Used(char const* field, int width) {
  while (width > 0 && field[width - 1] == ' ') --width;
  return width;
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

DirMatch::DirMatch() { Pattern("*.*"); }

DirMatch::DirMatch(Directory* d, char const* n, char const* e, unsigned char mask, bool longNames)
    : dir(d), attrib(mask), useLongName(longNames) {
  Name(n);
  Ext(e);
}

DirMatch::DirMatch(Directory* d, char const* pattern, unsigned char mask, bool longNames)
    : dir(d), attrib(mask), useLongName(longNames) {
  Pattern(pattern);
}

int DirMatch::SetLongName(char const* text, bool append) {
  if (!append) longName[0] = '\0';
  if (text == nullptr) return 0;
  size_t const have = std::strlen(longName);
  size_t const room = kLongNameSize - have;
  size_t const want = std::strlen(text);
  std::strncat(longName, text, room);
  return want > room ? B_NAME_TOO_LONG : 0;
}

int DirMatch::Name(char const* text) {
  FileSystem::TextCopy(name, text, kNameSize);
  return SetLongName(text, false);
}

int DirMatch::Ext(char const* text) {
  int status = 0;
  if (text != nullptr && text[0] != '\0') status = SetLongName(text, true);
  if (text != nullptr && text[0] == '.') ++text;
  FileSystem::TextCopy(ext, text, kExtSize);
  return status;
}

int DirMatch::Pattern(char const* pattern) {
  if (pattern == nullptr) pattern = "";
  int const status = SetLongName(pattern, false);
  char const* dot = std::strchr(pattern, '.');
  if (std::strcmp(pattern, ".") == 0 || std::strcmp(pattern, "..") == 0 || dot == nullptr) {
    FileSystem::TextCopy(name, pattern, kNameSize);
    FileSystem::TextCopy(ext, nullptr, kExtSize);
    return status;
  }
  char part[kNameSize + 1] = {};
  size_t const before = static_cast<size_t>(dot - pattern);
  std::memcpy(part, pattern, before < kNameSize ? before : kNameSize);
  FileSystem::TextCopy(name, part, kNameSize);
  FileSystem::TextCopy(ext, dot + 1, kExtSize);
  return status;
}

bool DirMatch::IsWildMatch() const {
  for (char c : name)
    if (c == '*' || c == '?') return true;
  for (char c : ext)
    if (c == '*' || c == '?') return true;
  return false;
}

bool DirMatch::IsMatch(char const* pattern, int patternLength, char const* text, int textLength) {
  int p = 0;
  int t = 0;
  while (p < patternLength && t < textLength) {
    char const pc = Upper(pattern[p]);
    if (pc == '*') {
      ++p;
      if (p == patternLength) return true;
      if (RestIs(pattern, p, patternLength, ".*")) return true;
      char const want = Upper(pattern[p]);
      while (t < textLength && Upper(text[t]) != want) ++t;
      if (t == textLength) return false;
      ++p;
      ++t;
    } else if (pc == '?') {
      if (text[t] == ' ') return false;
      ++p;
      ++t;
    } else if (pc == Upper(text[t])) {
      ++p;
      ++t;
    } else {
      return RestIs(pattern, p, patternLength, ".*");
    }
  }
  return (p == patternLength && t == textLength) || RestIs(pattern, p, patternLength, "*") ||
         RestIs(pattern, p, patternLength, ".*");
}

bool DirMatch::IsAttribMatch(DirEntry const* e) const {
  if (attrib == 0) return true;
  struct Bit {
    unsigned char bit;
    bool (DirEntry::*has)() const;
  } static const bits[] = {
      {kNormal, &DirEntry::IsNormal},   {kReadOnly, &DirEntry::IsReadOnly},
      {kHidden, &DirEntry::IsHidden},   {kSystem, &DirEntry::IsSystem},
      {kVolume, &DirEntry::IsVolume},   {kSubdir, &DirEntry::IsSubdir},
      {kArchive, &DirEntry::IsArchive}, {kBrowse, &DirEntry::IsBrowse},
  };
  for (Bit const& b : bits)
    if ((attrib & b.bit) != 0 && !(e->*b.has)()) return false;
  return true;
}

bool DirMatch::IsNameMatch(DirEntry const* e, int i) const {
  char shortName[13] = {};
  char longText[kLongNameSize] = {};
  if (dir != nullptr)
    dir->MakeFileName(shortName, useLongName ? longText : nullptr, i);
  else
    e->MakeFilename(shortName);
  if (std::strcmp(shortName, ".") == 0 || std::strcmp(shortName, "..") == 0) return false;
  if (!useLongName)
    return IsMatch(name, Used(name, kNameSize), e->Name(), Used(e->Name(), kNameSize));
  return IsMatch(longName, static_cast<int>(std::strlen(longName)), longText,
                 static_cast<int>(std::strlen(longText)));
}

bool DirMatch::IsExtMatch(DirEntry const* e) const {
  return IsMatch(ext, Used(ext, kExtSize), e->Ext(), Used(e->Ext(), kExtSize));
}

bool DirMatch::IsMatch(DirEntry const* e, int i) const {
  if (e == nullptr || !IsNameMatch(e, i)) return false;
  if (!useLongName && !IsExtMatch(e)) return false;
  return IsAttribMatch(e);
}

bool DirMatch::IsCandidate(int i) const {
  DirEntry* e = dir->Entry(i);
  return e != nullptr && !e->IsEmpty() && !e->IsLongFilename() && IsMatch(e, i);
}

DirEntry* DirMatch::FindFirst(int wrap) {
  index = -1;
  return FindNext(wrap);
}

DirEntry* DirMatch::FindNext(int wrap) {
  if (dir == nullptr) return nullptr;
  int const count = dir->EntryCount();
  for (int i = index + 1; i < count; ++i)
    if (IsCandidate(i)) {
      index = i;
      return dir->Entry(i);
    }
  if (wrap != 0 && index >= 0) return FindFirst(0);
  return nullptr;
}

DirEntry* DirMatch::FindPrev(int) {
  if (dir == nullptr) return nullptr;
  for (int i = index - 1; i >= 0; --i)
    if (IsCandidate(i)) {
      index = i;
      return dir->Entry(i);
    }
  return nullptr;
}

DirEntry* DirMatch::Entry(int real) const {
  if (dir == nullptr || index < 0) return nullptr;
  if (real != 0 && dir->HasRealEntries()) return dir->RealEntry(index);
  return dir->Entry(index);
}

void DirMatch::GetFileName(char* shortName, char* longText) const {
  if (dir != nullptr) dir->MakeFileName(shortName, longText, index);
}

int DirMatch::GetPathName(char* path) const {
  if (dir != nullptr) dir->MakePathName(path, index);
  return 0;
}

HFSDirEntry* HFSDirMatch::FindFirst(int) {
  iterator.restart();
  return static_cast<HFSDirEntry*>(iterator.node());
}

// The iterator stays on the sentinel when it steps past either end.
HFSDirEntry* HFSDirMatch::FindNext(int) { return static_cast<HFSDirEntry*>(++iterator); }

HFSDirEntry* HFSDirMatch::FindPrev(int) { return static_cast<HFSDirEntry*>(--iterator); }
