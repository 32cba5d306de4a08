// Long file names: the VFAT pieces before a short entry, and the unique
// 8.3 alias of a long UTF-8 name.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "file/filelib/codepage/CodePage.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileSystem.h"

namespace {

// Counts bytes, not characters: it has room for 256 UTF-16 units of two bytes.
constexpr int kUnicodeRoom = 512;
// The second suffix form draws from the clock; a full folder must not spin.
constexpr int kClockSuffixTries = 16;
// The bound itself is not tried, so the longest counted suffix is 99999, five digits.
constexpr int kMaxCountedSuffix = 100000;

// Each name is padded with blanks to the 11 bytes of a short entry's name field, because
// IsDeviceName compares the whole field, extension included. The twelfth byte is the terminator.
char const kDeviceNames[][12] = {"CON        ", "AUX        ", "PRN        ", "CLOCK$     ",
                                 "COM1       ", "LPT1       ", "LPT2       ", "LPT3       ",
                                 "COM2       ", "COM3       ", "COM4       ", "CONFIG$    "};

// The byte offsets of a piece's 13 characters.
int const kCharAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

bool IsDeviceName(char const* alias) {
  for (char const* name : kDeviceNames)
    if (std::memcmp(alias, name, 11) == 0) return true;
  return false;
}

// Lets callers pass "WAV" or ".WAV" alike. One dot at most is dropped, and null stays null, so the
// result still needs a null test.
char const* SkipDot(char const* ext) { return ext != nullptr && *ext == '.' ? ext + 1 : ext; }

}  // namespace

// Guards names on their way in (create, rename) and on their way out of the disk's pieces. A name
// must be a single path component, hence no separators and no dot folders. The bytes are compared
// as unsigned, so UTF-8 bytes from 0x80 up pass instead of counting as negative control
// characters.
bool Directory::IsAcceptableName(char const* name) {
  if (name == nullptr || *name == 0) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (auto const* p = reinterpret_cast<unsigned char const*>(name); *p != 0; ++p)
    if (*p < 0x20 || *p == 0x7F || *p == '/' || *p == '\\') return false;
  return true;
}

// Rotates the sum right by one bit and adds the next byte, modulo 256. From a sum of 0x01, the
// rotation gives 0x80 and adding 'A' (0x41) gives 0xC1. It runs over all 11 bytes, padding blanks
// too, so a change of one extension letter makes the pieces' stored sum stale.
unsigned char Directory::CreateLFNCheckSum(char const* shortName11) {
  unsigned char sum = 0;
  for (int i = 0; i < 11; ++i)
    sum = static_cast<unsigned char>(((sum >> 1) | (sum << 7)) +
                                     static_cast<unsigned char>(shortName11[i]));
  return sum;
}

// Mind the sense of the result: 0 means the name is taken, nonzero means it is free, which is why
// PrepareLongName stops its search on nonzero. Long-name pieces are passed over because their
// first 11 bytes hold characters of a name, not an alias.
int Directory::FindShortName(unsigned char const* shortName11) {
  for (int i = 0; i < EntryCount(); ++i) {
    DirEntry const* e = Entry(i);
    if (e == nullptr || e->IsEmpty() || e->IsLongFilename()) continue;
    if (std::memcmp(e->Bytes(), shortName11, 11) == 0) return 0;
  }
  return B_ENTRY_NOT_FOUND;
}

// Steps 2 to 4 of making a long name: its UTF-16 form (0 bytes when no
// pieces are needed) and a free alias. 0, -1 or the generator's status.
static int PrepareLongName(Directory* dir, char const* longName, bool force, unsigned char* utf16,
                           int* length, unsigned char* alias) {
  // VFAT fills the characters after a name's terminator with 0xFFFF. The pieces are copied out in
  // whole blocks of 26 bytes, so the tail must hold that filler before the conversion writes the
  // name in front of it.
  std::memset(utf16, 0xFF, kUnicodeRoom);
  int const l = utf8_to_unicode(longName, utf16, kUnicodeRoom);
  if (l <= 0) {
    Printf("Error converting utf8 name '%s' to unicode\n", longName);
    return -1;
  }
  *length = l;
  int codePage = 0;
  int status = generate_short_name(reinterpret_cast<unsigned char const*>(longName), utf16,
                                   static_cast<unsigned long>(l), alias, &codePage);
  if (status != 0) {
    Printf("Error generating short name for '%s'\n", longName);
    return status;
  }
  // A name that needs no long form reports length 0. The callers read that as "no pieces", not as
  // a failure.
  if (!force && !requires_long_name(longName, utf16)) {
    *length = 0;
    return 0;
  }
  // Each try starts again from this copy; otherwise a suffix would be put on an alias that already
  // carries the suffix of the try before.
  unsigned char base[11];
  std::memcpy(base, alias, 11);
  if (dir->FindShortName(alias) != 0) return 0;
  for (int i = 1; i <= 9; ++i) {
    std::memcpy(alias, base, 11);
    munge_short_name1(alias, i, codePage);
    Printf(FILESYS_DebugFlag, "Trying short name %11.11s\n", reinterpret_cast<char*>(alias));
    if (dir->FindShortName(alias) != 0) return 0;
  }
  // Reached when the suffixes 1 to 9 are all taken. The tries are bounded because the folder may
  // hold these names too.
  for (int tries = 0; tries < kClockSuffixTries; ++tries) {
    std::memcpy(alias, base, 11);
    munge_short_name2(alias, codePage);
    Printf(FILESYS_DebugFlag, "Trying short name %11.11s\n", reinterpret_cast<char*>(alias));
    if (dir->FindShortName(alias) != 0) return 0;
  }
  // A clock that stands still gives the same suffix each time: count on.
  for (int i = 10; i < kMaxCountedSuffix; ++i) {
    std::memcpy(alias, base, 11);
    munge_short_name1(alias, i, codePage);
    if (dir->FindShortName(alias) != 0) return 0;
  }
  // All 9 short, 16 clock and 99990 counted suffixes were taken.
  return ERR_DUPLICATE_FILENAME;
}

// Picks a free alias, writes the long-name pieces, then the short entry, since VFAT expects the
// pieces directly before the entry they name. The lock is held over the whole sequence so that no
// other holder of it can take a slot in between. CreateLFNEntries takes the same semaphore again,
// so it must admit its holder a second time.
DirEntry* Directory::CreateLFNEntry(char const* longName, char const* ext, unsigned char attrib,
                                    bool force) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  ext = SkipDot(ext);
  if (!IsAcceptableName(longName)) return nullptr;
  unsigned char utf16[kUnicodeRoom];
  unsigned char alias[11];
  int length = 0;
  // Everything that can reject the name happens up to here, before a slot of the folder is used.
  if (PrepareLongName(this, longName, force, utf16, &length, alias) != 0) return nullptr;
  // The pieces' checksum covers the short entry as it is written: the
  // alias's name with the caller's extension (the alias's own without one).
  DirEntry shortEntry;
  std::memset(static_cast<void*>(&shortEntry), 0, sizeof shortEntry);
  std::memcpy(shortEntry.Bytes(), alias, 11);
  if (ext != nullptr && *ext != 0) shortEntry.Ext(ext);
  char const* final11 = reinterpret_cast<char const*>(shortEntry.Bytes());
  // Missing pieces are logged and the short entry is still made, so the file can be reached by its
  // alias. With length 0 a null result is the normal outcome.
  if (CreateLFNEntries(final11, reinterpret_cast<char const*>(utf16), length) == nullptr &&
      length != 0)
    Printf("Error creating LFN directory entries for (%11.11s)\n", final11);
  DirEntry* e = NewEntry(1);
  if (e == nullptr) return nullptr;
  std::memset(static_cast<void*>(e), 0, sizeof(DirEntry));
  std::memcpy(e->Bytes(), final11, 11);
  return StartedAnew(e, attrib);
}

// Writes the pieces in disk order, which is the reverse of reading order: the tail of the name
// comes first and carries the 0x40 mark. For 30 bytes there are two pieces: the first slot gets
// number 0x42 and the bytes from offset 26, the second gets number 1 and the bytes from offset 0.
// Returns the piece written last, or null when there is none.
DirEntry* Directory::CreateLFNEntries(char const* shortName11, char const* utf16, int length) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (shortName11 == nullptr || IsDeviceName(shortName11) || length <= 0) return nullptr;
  // Rounds up for the even byte lengths of UTF-16: 26 bytes give 50 / 26 = 1 piece, 28 bytes give
  // 52 / 26 = 2.
  int const pieces = (length + 24) / 26;
  // GetLongFileName refuses a start number above 20 as well, so the two limits belong together.
  if (pieces > 20) return nullptr;
  unsigned char const sum = CreateLFNCheckSum(shortName11);
  DirEntry* last = nullptr;
  for (int k = 1; k <= pieces; ++k) {
    DirEntry* e = NewEntry(1);
    // Pieces already written stay in the folder, and the result is then the last of them.
    if (e == nullptr) {
      Printf("Failed to create an entry for LFN\n");
      break;
    }
    std::memset(static_cast<void*>(e), 0, sizeof(DirEntry));
    unsigned char* b = e->Bytes();
    b[0] = static_cast<unsigned char>(pieces - k + 1 + (k == 1 ? 0x40 : 0));
    b[11] = DirEntry::kLongName;
    b[13] = sum;
    unsigned char const* piece = reinterpret_cast<unsigned char const*>(utf16) + 26 * (pieces - k);
    // The 13 characters lie in three runs around the attribute, checksum and cluster fields. They
    // are moved byte by byte because offsets such as 1 and 3 are odd.
    for (int c = 0; c < 13; ++c) {
      b[kCharAt[c]] = piece[2 * c];
      b[kCharAt[c] + 1] = piece[2 * c + 1];
    }
    SetDirty(e);
    last = e;
  }
  return last;
}

// Answers which alias the name would get, without making an entry. Only the name part is returned,
// so out needs 9 bytes: up to eight characters and the terminator.
int Directory::UniqueShortName(char const* name, char const* ext, char* out) {
  if (name == nullptr || out == nullptr) return -1;
  ext = SkipDot(ext);
  char extension[4] = {};
  // Cuts the extension to three characters: "flac" becomes "fla".
  if (ext != nullptr) std::snprintf(extension, sizeof extension, "%s", ext);
  char longName[300];
  // Three blanks are an empty extension in its padded form; adding them would put a dot and blanks
  // into the long name.
  if (std::strcmp(extension, "") == 0 || std::strcmp(extension, "   ") == 0)
    std::snprintf(longName, sizeof longName, "%s", name);
  else
    std::snprintf(longName, sizeof longName, "%s.%s", name, extension);
  unsigned char utf16[kUnicodeRoom];
  unsigned char alias[11];
  int length = 0;
  int const status = PrepareLongName(this, longName, false, utf16, &length, alias);
  if (status != 0) return status;
  // Drops the padding of the name field: "TRACK   " comes back as "TRACK".
  int n = 8;
  while (n > 0 && alias[n - 1] == ' ') --n;
  std::memcpy(out, alias, static_cast<size_t>(n));
  out[n] = 0;
  return 0;
}

// Starts at the entry whose bytes are at first and gathers pieces until the short entry ends the
// run. A result of 0 does not prove that out was written: it is also the answer when there is no
// usable long name, and out is then left as it was. When written, out needs 256 bytes.
int Directory::GetLongFileName(unsigned char* first, char* out) {
  int index = -1;
  for (int i = 0; i < EntryCount(); ++i)
    if (Entry(i) != nullptr && Entry(i)->Bytes() == first) index = i;
  if (index < 0 || out == nullptr) return B_ENTRY_NOT_FOUND;
  unsigned char name[20 * 26 + 2];
  int pieces = 0;  // of the name begun, 0 for none
  int expected = 0;
  unsigned char sum = 0;
  bool complete = false;
  for (int i = index; i < EntryCount(); ++i) {
    unsigned char const* b = Entry(i)->Bytes();
    // A zero first byte marks the end of a FAT directory. It is tested before the attribute, which
    // would otherwise end the loop as if a short entry had been reached.
    if (b[0] == 0) {
      if (pieces != 0) Printf("lfn entry with no alias\n");
      return B_ENTRY_NOT_FOUND;
    }
    if (b[11] != DirEntry::kLongName) break;
    if (b[0] == DirEntry::kErased) {
      pieces = 0;
      continue;
    }
    // The type byte and the cluster word are zero in a proper VFAT piece.
    if (b[12] != 0 || b[26] != 0 || b[27] != 0) {
      Printf("invalid long file name: reserved fields munged\n");
      continue;
    }
    int const sequence = b[0] & 0x1F;
    // A name has to begin with its marked tail piece: 0x43 starts a name of three pieces. That
    // number also fixes where the terminator goes, at byte 78 for three pieces.
    if (pieces == 0) {
      if ((b[0] & 0x40) == 0 || sequence == 0 || sequence > 20) {
        Printf("bad lfn start entry in directory\n");
        continue;
      }
      pieces = sequence;
      sum = b[13];
      expected = sequence;
      // Room for the pieces and a terminator.
      std::memset(name, 0xFF, sizeof name);
      name[26 * pieces] = 0;
      name[26 * pieces + 1] = 0;
    } else {
      if (b[13] != sum) {
        Printf("error in long file name: hash values don't match\n");
        pieces = 0;
        complete = false;
        continue;
      }
      if (sequence != expected - 1) {
        Printf("bad lfn entry in directory\n");
        pieces = 0;
        complete = false;
        continue;
      }
      expected = sequence;
    }
    // The piece met first on disk holds the end of the name, so it alone may contain 0xFFFF
    // filler. There the filler is turned into zeros, which end the name; in another piece it means
    // the name is damaged.
    bool const final = expected == pieces;
    unsigned char* at = name + 26 * (expected - 1);
    bool ended = false;
    for (int c = 0; c < 13; ++c) {
      unsigned char lo = b[kCharAt[c]], hi = b[kCharAt[c] + 1];
      if (lo == 0xFF && hi == 0xFF) {
        if (!final) {
          ended = true;
          break;
        }
        lo = hi = 0;
      }
      at[2 * c] = lo;
      at[2 * c + 1] = hi;
    }
    if (ended) {
      Printf("bad lfn entry in directory\n");
      pieces = 0;
      complete = false;
      continue;
    }
    complete = expected == 1;
  }
  if (pieces == 0) return 0;
  if (!complete) {
    Printf("unfinished lfn in directory\n");
    return 0;
  }
  // Up to the terminator, as big-endian units for the converter.
  unsigned long units = 0;
  // The bound matters when the name fills its last piece exactly and so has no terminator inside
  // the pieces.
  while (units < static_cast<unsigned long>(13 * pieces) &&
         (name[2 * units] != 0 || name[2 * units + 1] != 0))
    ++units;
  unsigned char be[20 * 26];
  // The disk holds the low byte first: 'A' is 41 00 there and becomes 00 41.
  for (unsigned long u = 0; u < units; ++u) {
    be[2 * u] = name[2 * u + 1];
    be[2 * u + 1] = name[2 * u];
  }
  unsigned char utf8[257] = {};
  if (units == 0) return 0;
  if (unicode_to_utf8(be, units * 2, utf8, 255) != 0) {
    Printf("error: long file name too long\n");
    return B_NAME_TOO_LONG;
  }
  // A name read from disk that could name another place is not taken.
  if (!IsAcceptableName(reinterpret_cast<char*>(utf8))) return 0;
  std::snprintf(out, 256, "%.255s", reinterpret_cast<char*>(utf8));
  return 0;
}

// The entry may move to another slot, so the caller must go on with the returned pointer and drop
// e. The alias is chosen while the old entry is still in the folder, so in that search the file's
// own old alias counts as taken.
DirEntry* Directory::RenameLFNEntry(DirEntry* e, char const* longName, char const* ext,
                                    unsigned char) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  int const index = EntryIndex(e);
  if (index < 0 || !IsAcceptableName(longName)) return nullptr;
  unsigned char utf16[kUnicodeRoom];
  unsigned char alias[11];
  int length = 0;
  if (PrepareLongName(this, longName, false, utf16, &length, alias) != 0) return nullptr;
  // MakeEmpty is about to clear e, so the size, attributes and cluster fields are carried over in
  // this copy.
  DirEntry old;
  std::memcpy(static_cast<void*>(&old), e, 32);
  EmptyLongNamePieces(index);
  e->MakeEmpty();
  SetDirty(e);
  if (CreateLFNEntries(reinterpret_cast<char const*>(alias), reinterpret_cast<char const*>(utf16),
                       length) == nullptr &&
      length != 0)
    Printf("Error renaming LFN directory entries for (%11.11s)\n", reinterpret_cast<char*>(alias));
  DirEntry* renamed = NewEntry(1);
  if (renamed == nullptr) return nullptr;
  std::memcpy(static_cast<void*>(renamed), &old, 32);
  std::memcpy(renamed->Bytes(), alias, 8);
  if (ext != nullptr && *SkipDot(ext) != 0) renamed->Ext(ext);
  renamed->DateTime(RTXTime::GetDOSDateTime(nullptr));
  SetDirty(renamed);
  return renamed;
}

// Rewrites the pieces in the slots right after e instead of asking for new ones. Those slots are
// cleared without a look at what they hold, so the caller must know that they belong to this name.
int Directory::RenameLFNEntries(DirEntry* e, char const* shortName11, char const* utf16,
                                int length) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  int const index = EntryIndex(e);
  if (index < 0 || shortName11 == nullptr || length <= 0) return -1;
  int const pieces = (length + 24) / 26;
  unsigned char const sum = CreateLFNCheckSum(shortName11);
  for (int k = 1; k <= pieces; ++k) {
    DirEntry* piece = Entry(index + k);
    if (piece == nullptr) {
      Printf("Failed to create an entry for LFN\n");
      return -1;
    }
    std::memset(static_cast<void*>(piece), 0, sizeof(DirEntry));
    unsigned char* b = piece->Bytes();
    // Same numbering and layout as in CreateLFNEntries; a change to one must be made in the other,
    // or GetLongFileName will reject the pieces.
    b[0] = static_cast<unsigned char>(pieces - k + 1 + (k == 1 ? 0x40 : 0));
    b[11] = DirEntry::kLongName;
    b[13] = sum;
    auto const* from = reinterpret_cast<unsigned char const*>(utf16) + 26 * (pieces - k);
    for (int c = 0; c < 13; ++c) {
      b[kCharAt[c]] = from[2 * c];
      b[kCharAt[c] + 1] = from[2 * c + 1];
    }
    SetDirty(piece);
  }
  return 0;
}
