// The 32-byte directory entry of the recorder's FAT volumes.
#include "file/filelib/audio/DirEntry.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "RTXDebug.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/records/FileVolume.h"

namespace {

bool Stops(unsigned char c) { return c == 0 || c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

void DirEntry::MakeFilename(char* out) const {
  int n = 0;
  for (int i = 0; i < 8 && !Stops(bytes[i]); ++i) out[n++] = static_cast<char>(bytes[i]);
  if (!Stops(bytes[8])) {
    out[n++] = '.';
    for (int i = 8; i < 11 && !Stops(bytes[i]); ++i) out[n++] = static_cast<char>(bytes[i]);
  }
  out[n] = '\0';
}

void DirEntry::SetFilename(char const* name) {
  std::memset(bytes, ' ', 11);
  if (name == nullptr) return;
  char const* dot = std::strrchr(name, '.');
  size_t const nameLength = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
  for (size_t i = 0; i < nameLength && i < 8; ++i)
    bytes[i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(name[i])));
  if (dot == nullptr) return;
  for (size_t i = 0; i < 3 && dot[1 + i] != 0; ++i)
    bytes[8 + i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(dot[1 + i])));
}

namespace {

void Field(unsigned char* field, int width, char const* text) {
  std::memset(field, ' ', static_cast<size_t>(width));
  if (text == nullptr) return;
  for (int i = 0; i < width && text[i] != 0; ++i)
    field[i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[i])));
}

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

char const* DirEntry::GetFilename() const {
  static char shared[13];
  MakeFilename(shared);
  return shared;
}

void DirEntry::Name(char const* name) { Field(bytes, 8, name); }

void DirEntry::Ext(char const* ext) {
  if (ext != nullptr && *ext == '.') ++ext;
  Field(bytes + 8, 3, ext);
}

void DirEntry::Pattern(char const* pattern) {
  if (pattern == nullptr) pattern = "";
  if (std::strcmp(pattern, ".") == 0 || std::strcmp(pattern, "..") == 0) {
    Field(bytes, 8, pattern);
    Field(bytes + 8, 3, nullptr);
    return;
  }
  char const* dot = std::strchr(pattern, '.');
  char name[9] = {};
  size_t const length = dot != nullptr ? static_cast<size_t>(dot - pattern) : std::strlen(pattern);
  std::memcpy(name, pattern, length < 8 ? length : 8);
  Field(bytes, 8, name);
  Field(bytes + 8, 3, dot != nullptr ? dot + 1 : nullptr);
}

bool DirEntry::IsReservedUsed() const {
  for (int i = 12; i < 22; ++i)
    if (bytes[i] != 0) return true;
  return false;
}

void DirEntry::ResetReserved() { std::memset(bytes + 12, 0, 10); }

bool DirEntry::IsExtraUsed() const {
  for (int i = 14; i < 20; ++i)
    if (bytes[i] != 0) return true;
  return false;
}

void DirEntry::ResetExtra() { std::memset(bytes + 14, 0, 6); }

bool DirEntry::IsValid() const {
  for (int i = 0; i < 11; ++i)
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
  return true;
}

unsigned char DirEntry::Checksum() const {
  unsigned sum = 0;
  for (unsigned char b : bytes) sum += b;
  return static_cast<unsigned char>(sum);
}

int DirEntry::CompareByName(DirEntry const* a, DirEntry const* b) {
  return std::memcmp(a->bytes, b->bytes, 8);
}
int DirEntry::CompareByExt(DirEntry const* a, DirEntry const* b) {
  return std::memcmp(a->bytes + 8, b->bytes + 8, 3);
}
int DirEntry::CompareBySize(DirEntry const* a, DirEntry const* b) {
  return Sign(static_cast<int32_t>(a->Size()), static_cast<int32_t>(b->Size()));
}
int DirEntry::CompareByGroup(DirEntry const* a, DirEntry const* b) {
  return (b->IsSubdir() ? 1 : 0) - (a->IsSubdir() ? 1 : 0);
}
int DirEntry::CompareByDate(DirEntry const* a, DirEntry const* b) {
  return Sign(static_cast<int32_t>(a->DateTime()), static_cast<int32_t>(b->DateTime()));
}
int DirEntry::CompareByCluster(DirEntry const* a, DirEntry const* b) {
  return static_cast<int>(a->DosCluster()) - static_cast<int>(b->DosCluster());
}

DirEntry::CompareFunc const DirEntry::compareFuncs[7] = {
    nullptr,         &CompareByName, &CompareByExt,    &CompareBySize,
    &CompareByGroup, &CompareByDate, &CompareByCluster};
int const* DirEntry::compareOrder = nullptr;

int DirEntry::CompareEntry(void const* a, void const* b) {
  auto const* x = *static_cast<DirEntry* const*>(a);
  auto const* y = *static_cast<DirEntry* const*>(b);
  for (int const* key = compareOrder; key != nullptr && *key != 0; ++key) {
    int const k = *key < 0 ? -*key : *key;
    if (k >= 7) continue;
    int const r = compareFuncs[k](x, y);
    if (r != 0) return *key < 0 ? -r : r;
  }
  return 0;
}

void DirEntry::Sort(DirEntry** items, int count, int const* keys) {
  if (items == nullptr || count < 2 || keys == nullptr || *keys == 0) return;
  compareOrder = keys;
  std::qsort(items, static_cast<size_t>(count), sizeof(DirEntry*), &CompareEntry);
}

void DirEntry::Dump(Directory const* dir) const {
  if (IsEmpty() || IsLongFilename()) return;
  char date[32] = {};
  tm t = {};
  t.tm_year = Year() + 80;
  t.tm_mon = Month() > 0 ? Month() - 1 : 0;
  t.tm_mday = Day();
  std::strftime(date, sizeof date, "%Y-%b-%d ", &t);
  char time[16] = {};
  if (Second() == 62) {
    // A version stamp in place of the time.
    int const minute = Minute();
    int const minor = minute <= 49 ? 2 * minute : 2 * (minute - 50) + 1;
    if (Hour() < 10)
      std::snprintf(time, sizeof time, "v%d.%02d ", Hour(), minor);
    else
      std::snprintf(time, sizeof time, "%02d.%02dv", Hour(), minor);
  } else {
    int const hour = Hour() % 12 == 0 ? 12 : Hour() % 12;
    std::snprintf(time, sizeof time, "%02d:%02d%c", hour, Minute(), Hour() < 12 ? 'a' : 'p');
  }
  char attrib[16] = {};
  if ((bytes[11] & ~kSubdir) == 0) {
    std::snprintf(attrib, sizeof attrib, " %-5s ", IsSubdir() ? "<DIR>" : "");
  } else {
    std::snprintf(attrib, sizeof attrib, "%c%c%c%c%c%c%c", IsSubdir() ? '<' : '[',
                  IsArchive() ? 'A' : ' ', IsVolume() ? 'V' : ' ', IsSystem() ? 'S' : ' ',
                  IsHidden() ? 'H' : ' ', IsReadOnly() ? 'R' : ' ', IsSubdir() ? '>' : ']');
  }
  char longName[256] = {};
  unsigned long cluster = (static_cast<unsigned long>(Fat32HighCluster()) << 16) | DosCluster();
  int digits = 8;
  ::FAT* fat = dir != nullptr && dir->Volume() != nullptr ? dir->Volume()->FAT() : nullptr;
  if (fat != nullptr) {
    digits = fat->NibbleCount();
    cluster = fat->FirstCluster(this);
    // The low bytes of the long-name pieces before the entry.
    int const index = dir->EntryIndex(this);
    int n = 0;
    for (int i = index - 1; i >= 0 && n < 250; --i) {
      DirEntry const* piece = const_cast<Directory*>(dir)->Entry(i);
      if (piece == nullptr || !piece->IsLongFilename()) break;
      static int const at[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
      bool end = false;
      for (int c : at) {
        if (piece->bytes[c] == 0 && piece->bytes[c + 1] == 0) {
          end = true;
          break;
        }
        longName[n++] = static_cast<char>(piece->bytes[c]);
      }
      if (end || (piece->bytes[0] & 0x40) != 0) break;
    }
    longName[n] = 0;
  }
  std::strncat(date, time, sizeof date - std::strlen(date) - 1);
  Printf("%-8.8s.%-3.3s %10lu %s %s [%0*lxH] %s\n", reinterpret_cast<char const*>(bytes),
         reinterpret_cast<char const*>(bytes + 8), Size(), date, attrib, digits, cluster, longName);
}
