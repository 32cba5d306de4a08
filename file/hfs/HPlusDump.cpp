// Debug prints of single B-tree records of a mounted HFS+ volume: an
// extents overflow record to a stream, a catalog record to standard output.
// Nothing in the recorder calls them; they are for looking at a disk by hand.
#include <cstdio>
#include <cstring>

#include "file/hfs/HPlus.h"

namespace {

// The record's bytes, or null when the node or the index is not sound.
unsigned char const* RecordAt(BT_HEADER const* t, unsigned char const* node, int index,
                              unsigned* length) {
  if (t == nullptr || node == nullptr || index < 0 || CheckNodeLayout(t, node) != 0) return nullptr;
  if (static_cast<unsigned>(index) >= Get16BitWord(node + 10)) return nullptr;
  *length = RecordLength(t, node, static_cast<unsigned>(index));
  if (*length < 2 ||
      KeyLength(node + RecordOffset(t, node, static_cast<unsigned>(index))) > *length)
    return nullptr;
  return node + RecordOffset(t, node, static_cast<unsigned>(index));
}

}  // namespace

int DumpExtRecToFile(HMNT_RECORD* m, BT_HEADER* t, int kind, unsigned char const* node, int,
                     int index, FILE* stream) {
  unsigned length = 0;
  unsigned char const* r = m == nullptr ? nullptr : RecordAt(t, node, index, &length);
  if (stream == nullptr || r == nullptr || length < 12) return kind;
  unsigned long id = 0, first = 0;
  unsigned char fork = 0;
  KeyUnBldExt(r, &id, &fork, &first);
  std::fprintf(stream, "Record : %d  ", index);
  std::fprintf(stream, "  Key = ");
  std::fprintf(stream, "  %lx  %lx %x\n", id, first, fork);
  unsigned const k = KeyLength(r);
  if (kind == 0 && length >= k + 4) {
    std::fprintf(stream, "             Child Node : %lx\n", Get32BitWord(r + k));
  } else if (kind == 0xFF) {
    for (unsigned at = k; at + 8 <= length && at < k + 64; at += 8)
      std::fprintf(stream, "   alloc block : 0x%lx,  numblocks : %ld\n", Get32BitWord(r + at),
                   Get32BitWord(r + at + 4));
  }
  std::fprintf(stream, "\n");
  return kind;
}

int DumpRecord(HMNT_RECORD* m, BT_HEADER* t, unsigned char const* node, int, int index) {
  unsigned length = 0;
  unsigned char const* r = m == nullptr ? nullptr : RecordAt(t, node, index, &length);
  if (r == nullptr) return cInvalidValue;
  unsigned const k = KeyLength(r);
  CAT_RECORD rec{};
  if (int const s = PhysicToCatalogRecord(m, r + k, length - k, &rec); s != 0) return s;
  unsigned long parent = 0;
  char name[256] = {};
  KeyUnBldCat(r, &parent, name);
  unsigned const nameLength = k >= 8 ? Get16BitWord(r + 6) : 0;
  bool const thread = rec.type == kFolderThread || rec.type == kFileThread;
  static char const* const kTypes[] = {"Folder Record", "File Record", "Folder Thread Record",
                                       "File Thread Record"};
  std::printf("Record %#x:\n", static_cast<unsigned>(index));
  std::printf("    Type        :   %s\n", kTypes[rec.type - 1]);
  if (nameLength != 0) std::printf("    Name        :   %#x %s\n", nameLength, name);
  std::printf("    Key Length  :   %#x\n", Get16BitWord(r));
  if (thread)
    std::printf("    CNID        :   %#lx\n", parent);
  else
    std::printf("    Parent  ID  :   %#lx\n", parent);
  if (thread) {
    std::printf("       ParentID  : %#lx\n", static_cast<unsigned long>(rec.threadParent));
    std::printf("       NameLen   : %#x\n", static_cast<unsigned>(rec.threadName.length));
    if (nameLength != 0) {
      char threadName[256] = {};
      ConvertToASCII(&rec.threadName, threadName, sizeof threadName);
      std::printf("       NodeName  : %s\n", threadName);
    }
  }
  std::fflush(stdout);
  return 0;
}
