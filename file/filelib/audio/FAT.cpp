// The allocation table of a mounted FAT volume: the whole table in memory.
#include "file/filelib/audio/FAT.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"

namespace {

// Low byte first. The caller must keep at + 1 inside the table, as nothing here checks the range.
unsigned Le16(std::vector<unsigned char> const& t, unsigned long at) {
  return t[at] | (t[at + 1] << 8);
}
void Le16(std::vector<unsigned char>& t, unsigned long at, unsigned v) {
  t[at] = static_cast<unsigned char>(v);
  t[at + 1] = static_cast<unsigned char>(v >> 8);
}
// The bytes are widened before the shift: a byte of 0x80 or more shifted by 24 as a plain int
// would run into the sign bit.
unsigned long Le32(std::vector<unsigned char> const& t, unsigned long at) {
  return static_cast<unsigned long>(t[at]) | (static_cast<unsigned long>(t[at + 1]) << 8) |
         (static_cast<unsigned long>(t[at + 2]) << 16) |
         (static_cast<unsigned long>(t[at + 3]) << 24);
}
void Le32(std::vector<unsigned char>& t, unsigned long at, unsigned long v) {
  for (int i = 0; i < 4; ++i) t[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Zero-fills the table and turns a failed allocation into false, so that no exception leaves the
// constructor. The table then stays empty, which Limit later turns into a unit count of 0.
bool Allocate(std::vector<unsigned char>* table, size_t bytes, char const* name,
              unsigned long sectors) {
  try {
    table->assign(bytes, 0);
    return true;
  } catch (std::bad_alloc const&) {
    Printf("FAT: Can't allocate %s [%04lxH sectors]\n", name, sectors);
    return false;
  }
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

FAT::FAT(FileVolume* v, bool keepRecovery)
    : volume(v),
      dirtyMask(v != nullptr && v->BootSector() != nullptr
                    ? static_cast<long>(v->BootSector()->SectorsPerFAT())
                    : 0),
      recoveryMask(0) {
  ::BootSector* boot = Boot();
  // Without a boot sector no table is allocated, and Limit then finds next empty and sets units to
  // 0.
  if (boot == nullptr) return;
  sectorsPerFAT = boot->SectorsPerFAT();
  sectorSize = boot->BytesPerSector();
  if (dirtyMask.ItemCount() == 0 && sectorsPerFAT != 0) Printf("NULL DIRTYMASK!");
  // The copy needs both the caller's wish and the global switch. The switch is read once here, so
  // clearing it later affects the FAT objects built after that.
  recovery = keepRecovery && MORVU_useCFTFlag != 0;
  if (recovery && recoveryMask.Grow(static_cast<long>(sectorsPerFAT)) != 0)
    Printf("NULL FAULT TOLERANT DIRTYMASK!");
  // A boot sector that gives 0 means one cluster per unit; a 0 kept here would divide by zero two
  // lines down.
  meta = boot->MetaClusters() == 0 ? 1 : boot->MetaClusters();
  // For meta 4, k is 6 and 2 * 4 - 6 = 2: a unit number times meta, less k, puts unit 2 at raw
  // cluster 2, so both numberings begin their data at 2. With meta 1, k is 0 and the numbers are
  // equal.
  k = 2ul * meta - 2;
  // The division drops a rest of clusters too small to fill a whole unit. From here on units
  // counts metaclusters, not raw clusters.
  units = boot->NumClusters() / meta;
  version = boot->FATVersion();
  static unsigned long const bases[] = {0xFF0, 0xFFF0, 0xFFFF0, 0xFFFFFF0};
  // A version outside 0 to 3 falls back to the 12-bit base, matching the default case in Create,
  // so the marks and the entry width agree.
  base = bases[version >= 0 && version <= 3 ? version : 0];
  // The dump's layout follows the number of units.
  struct Layout {
    unsigned long below, mask;
    int digits, perLine;
  };
  // The first row whose limit lies above units wins, so the rows must stay in rising order. With
  // 5000 units the first row fails (5000 is not below 4081) and the second gives 4 digits and 4
  // entries a line. The last row takes whatever is left.
  static Layout const layouts[] = {{4081, 0xFFF, 3, 8},          {0xFFF1, 0xFFFF, 4, 4},
                                   {0xFFFF1, 0xFFFFF, 5, 4},     {0xFFFFF1, 0xFFFFFF, 6, 4},
                                   {0xFFFFFF1, 0xFFFFFFF, 7, 2}, {~0ul, 0xFFFFFFFF, 8, 2}};
  for (Layout const& l : layouts) {
    if (units < l.below || l.below == ~0ul) {
      dumpMask = l.mask;
      dumpDigits = l.digits;
      dumpPerLine = l.perLine;
      dumpSeparator = l.perLine / 2;
      break;
    }
  }
  // One spare sector: 12- and 20-bit entries near the end move as words.
  size_t const bytes = static_cast<size_t>(sectorsPerFAT + 1) * sectorSize;
  Allocate(&next, bytes, "nextTable", sectorsPerFAT);
  if (meta > 1) Allocate(&raw, bytes, "realTable", sectorsPerFAT);
  Allocate(&prev, bytes, "prevTable", sectorsPerFAT);
  // Without its table the recovery copy cannot be kept at all.
  if (recovery && !Allocate(&recovered, bytes, "recoveryTable", sectorsPerFAT)) recovery = false;
  if (recovery) {
    recoveryHeld = volume != nullptr && !volume->ClosedForCFT(nullptr);
    SetUpRecoveryTree();
  }
}

FAT::~FAT() { CloseRecoveryFatFile(); }

// Called from the constructors of the variants, since the entry width is known there. A table of 9
// sectors of 512 bytes holds 9 * 512 * 8 / 12 = 3072 entries of 12 bits; with meta 4 that is 3072
// / 4 = 768 units. The spare sector is not counted.
void FAT::Limit(unsigned bits) {
  nibbles = static_cast<int>(bits / 4);
  // A boot sector that promises more clusters than its tables hold: only
  // the entries that lie inside the table can be used.
  unsigned long long const fit =
      static_cast<unsigned long long>(sectorsPerFAT) * sectorSize * 8 / bits;
  unsigned long long const entries = meta > 1 ? fit / meta : fit;
  if (units > entries) {
    Printf("FAT: %lx clusters do not fit a table of %lx sectors\n", units, sectorsPerFAT);
    units = static_cast<unsigned long>(entries);
  }
  // A table that could not be allocated leaves no usable units, and Initialize and Read then
  // return an error instead of touching it.
  if (next.empty() || prev.empty() || (meta > 1 && raw.empty())) units = 0;
}

DOS12FAT::DOS12FAT(FileVolume* v, bool r) : DOSFAT(v, r) { Limit(12); }
DOS16FAT::DOS16FAT(FileVolume* v, bool r) : DOSFAT(v, r) { Limit(16); }
DOS20FAT::DOS20FAT(FileVolume* v, bool r) : FAT(v, r) { Limit(20); }
DOS32FAT::DOS32FAT(FileVolume* v, bool r) : FAT(v, r) { Limit(32); }

// The caller owns the object. A null result means no volume, no boot sector or no memory for the
// object itself; if just a table could not be allocated, an object with 0 units comes back.
FAT* FAT::Create(FileVolume* volume, bool keepRecovery) {
  if (volume == nullptr || volume->BootSector() == nullptr) return nullptr;
  switch (volume->BootSector()->FATVersion()) {
    case 1: return new (std::nothrow) DOS16FAT(volume, keepRecovery);
    case 2: return new (std::nothrow) DOS20FAT(volume, keepRecovery);
    case 3: return new (std::nothrow) DOS32FAT(volume, keepRecovery);
    default: return new (std::nothrow) DOS12FAT(volume, keepRecovery);
  }
}

::BootSector* FAT::Boot() const { return volume != nullptr ? volume->BootSector() : nullptr; }

char const* FAT::Variant() const {
  switch (version) {
    case 1: return "FAT16::";
    case 2: return "FAT20::";
    case 3: return "FAT32::";
    default: return "FAT::";
  }
}

// ---- encodings ---------------------------------------------------------------------------------

unsigned long DOS12FAT::Get(std::vector<unsigned char> const& t, unsigned long n) const {
  // Two entries share three bytes. Entry 4 starts at byte 6 and is the low 12 bits of the word
  // there; entry 5 starts at byte 7 and is the high 12 bits of its word.
  unsigned const word = Le16(t, n * 3 / 2);
  return (n & 1) != 0 ? word >> 4 : word & 0xFFF;
}

// The word also holds four bits of the neighbour, which must survive. Writing entry 5 keeps the
// low nibble of byte 7, which is the top of entry 4; writing entry 4 keeps the high nibble of that
// byte, the bottom of entry 5.
void DOS12FAT::Put(std::vector<unsigned char>& t, unsigned long n, unsigned long v) const {
  unsigned long const at = n * 3 / 2;
  unsigned const word = Le16(t, at);
  unsigned const value = static_cast<unsigned>(v & 0xFFF);
  Le16(t, at, (n & 1) != 0 ? (word & 0x000F) | (value << 4) : (word & 0xF000) | value);
}

unsigned long DOS16FAT::Get(std::vector<unsigned char> const& t, unsigned long n) const {
  return Le16(t, n * 2);
}

void DOS16FAT::Put(std::vector<unsigned char>& t, unsigned long n, unsigned long v) const {
  Le16(t, n * 2, static_cast<unsigned>(v & 0xFFFF));
}

unsigned long DOS20FAT::Get(std::vector<unsigned char> const& t, unsigned long n) const {
  // Two entries share five bytes. Entry 2 starts at byte 5, entry 3 at byte 7 with its value four
  // bits up. Four bytes are read for an entry of two and a half, so the last entries reach past
  // their own end.
  unsigned long const word = Le32(t, n * 5 / 2);
  return (n & 1) != 0 ? (word >> 4) & 0xFFFFF : word & 0xFFFFF;
}

void DOS20FAT::Put(std::vector<unsigned char>& t, unsigned long n, unsigned long v) const {
  unsigned long const at = n * 5 / 2;
  unsigned long const word = Le32(t, at);
  unsigned long const value = v & 0xFFFFF;
  // An odd entry fills bits 4 to 23, so the lowest nibble and the top byte belong to neighbours
  // and are put back; an even one fills bits 0 to 19, and the upper 12 bits are put back.
  Le32(t, at, (n & 1) != 0 ? (word & 0xFF00000Ful) | (value << 4) : (word & 0xFFF00000ul) | value);
}

unsigned long DOS32FAT::Get(std::vector<unsigned char> const& t, unsigned long n) const {
  // Just 28 bits are the cluster number; the top four are masked off so that they cannot upset
  // comparisons with the end and bad marks.
  return Le32(t, n * 4) & 0x0FFFFFFF;
}

void DOS32FAT::Put(std::vector<unsigned char>& t, unsigned long n, unsigned long v) const {
  // The top four bits are carried over from the old entry, so a change of link does not alter
  // them.
  Le32(t, n * 4, (Le32(t, n * 4) & 0xF0000000ul) | (v & 0x0FFFFFFF));
}

// ---- entries -----------------------------------------------------------------------------------

bool FAT::InTable(unsigned long n) const { return n < units || (n < 2 && !next.empty()); }

// A number outside the table reads as 0, the same as an entry that holds 0, so the caller cannot
// tell the two apart from the result.
unsigned long FAT::NextCluster(unsigned long n) const { return InTable(n) ? Get(next, n) : 0; }
unsigned long FAT::PrevCluster(unsigned long n) const { return InTable(n) ? Get(prev, n) : 0; }

// Changes memory alone: the back links are worked out from next by InitPrev and have no place in
// the disk table, so no sector is marked.
void FAT::SetPrevCluster(unsigned long n, unsigned long value) {
  if (InTable(n)) Put(prev, n, value);
}

// An entry may straddle two sectors. With 512-byte sectors the 12-bit entry 341 starts at byte 341
// * 3 / 2 = 511 and runs on into byte 512, so sectors 0 and 1 are both marked.
void FAT::MarkDirty(::DirtyMask& mask, unsigned long n) const {
  unsigned long const first = ByteOf(n) / sectorSize;
  unsigned long const last = (ByteOf(n) + SpanOf(n) - 1) / sectorSize;
  // The spare sector after the table is never written.
  for (unsigned long s = first; s <= last && s < sectorsPerFAT; ++s) mask.Set(static_cast<long>(s));
}

// The disk's value of an entry of the disk table, kept from its first
// change on until the table has gone out whole (only a value in use is
// kept: a free one needs no keeping, which spares the recording and the
// check tables a record per cluster).
void FAT::KeepDiskValue(unsigned long n) {
  std::vector<unsigned char> const& t = DiskTable();
  if (ByteOf(n) + SpanOf(n) > t.size()) return;
  // At most one entry per byte of the table.
  if (changed.size() != t.size()) changed.assign(t.size(), false);
  // The first change alone counts, as later ones see values the disk never had. If an entry is
  // free on the disk, is set to 7 and then freed, the flag from the first change keeps the 7 from
  // being recorded. So the flag is set for free values too, and this method must run before the
  // Put.
  if (changed[n]) return;
  changed[n] = true;
  unsigned long const v = Get(t, n);
  if (!IsFree(v)) diskValues.emplace(n, v);
}

// To be called once the disk holds what memory holds, or when the whole table is replaced. After a
// failed or partial write the values must stay, or UpdateLinks could not hold back the frees.
void FAT::ForgetDiskValues() {
  diskValues.clear();
  std::fill(changed.begin(), changed.end(), false);
}

// Takes a unit number and a value in the working numbering. With meta 1, next is itself the disk
// table; above that, next gets the unit's link and the raw table gets the matching run of raw
// clusters.
void FAT::SetNextCluster(unsigned long n, unsigned long value) {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!InTable(n)) return;
  // Must come before the Put below, which overwrites the value to be kept.
  if (meta < 2) KeepDiskValue(n);
  Put(next, n, value);
  if (meta < 2) {
    MarkDirty(dirtyMask, n);
    if (recovery) MessageSetNextCluster(n, value);
    return;
  }
  // The raw counterpart of the steps above, in the same order: keep the old value, change it, mark
  // its sectors, tell the recovery side.
  auto setRaw = [this](unsigned long r, unsigned long v) {
    KeepDiskValue(r);
    Put(raw, r, v);
    MarkDirty(dirtyMask, r);
    // The recovery table is the raw one.
    if (recovery) MessageSetNextCluster(r, v);
  };
  // Entries 0 and 1 stand for no unit and sit at the same number in both tables, so they are not
  // spread over a run.
  if (n < 2) {
    setRaw(n, value);
    return;
  }
  unsigned long const first = MetaToRealCluster(n);
  bool const link = value >= 2 && value < units;
  if (!link && !IsLast(value)) {
    // Free, bad, reserved: every raw cluster of the unit carries it.
    for (unsigned long i = 0; i < meta; ++i) setRaw(first + i, value);
    return;
  }
  // The raw clusters of a used unit link straight on, and the last one leads to the first of the
  // next unit. With meta 4 and first 6, entries 6, 7 and 8 get 7, 8 and 9; entry 9 gets the link
  // or, for whichever end mark came in, LastValue.
  for (unsigned long i = 0; i + 1 < meta; ++i) setRaw(first + i, first + i + 1);
  setRaw(first + meta - 1, link ? MetaToRealCluster(value) : LastValue());
}

void FAT::SetNextRecoveryCluster(unsigned long n, unsigned long value) {
  // The crash-recovery task changes the copy while an update on the
  // controller's task copies the changed sectors into it: a change, so under
  // the file system's lock as the others.
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!recovery || recovered.empty() || ByteOf(n) + SpanOf(n) > recovered.size()) return;
  Put(recovered, n, value);
  // Marks the copy's own mask, not dirtyMask: the change is for the recovery file and gives the
  // next Update nothing to write to the table itself.
  MarkDirty(recoveryMask, n);
}

// Works on the disk table by raw number. With meta above 1, next and prev are not brought along,
// so the working view of that unit changes only through its own setters or a new InitNext.
void FAT::SetRealClusterValue(unsigned long n, unsigned long value) {
  if (!HasRawClusters()) return;
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  std::vector<unsigned char>& t = DiskTable();
  if (ByteOf(n) + SpanOf(n) > static_cast<unsigned long>(sectorsPerFAT) * sectorSize) return;
  KeepDiskValue(n);
  Put(t, n, value);
  MarkDirty(dirtyMask, n);
}

// The entry stores a raw cluster number in the variant's fields; the
// working numbering is the metacluster's.
unsigned long FAT::StoredCluster(DirEntry const* entry) const {
  // A null entry reads as cluster 0, and storing into one does nothing, so callers need not test
  // for it.
  return entry != nullptr ? entry->Field16(26) : 0;
}

void FAT::StoreCluster(DirEntry* entry, unsigned long value) const {
  if (entry != nullptr) entry->Field16(26, static_cast<unsigned>(value & 0xFFFF));
}

// A number wider than 16 bits keeps its high half in a second word of the
// entry, where the variant puts it.
unsigned long FAT::StoredSplitCluster(DirEntry const* entry, unsigned highAt) {
  if (entry == nullptr) return 0;
  // A low word of 0x2345 and a high word of 0x0001 give 0x12345.
  return entry->Field16(26) | (static_cast<unsigned long>(entry->Field16(highAt)) << 16);
}

void FAT::StoreSplitCluster(DirEntry* entry, unsigned long value, unsigned highAt) {
  if (entry == nullptr) return;
  entry->Field16(26, static_cast<unsigned>(value & 0xFFFF));
  // The high half is written even when it is 0; otherwise an entry that once held a larger number
  // would keep its old high half and lead elsewhere.
  entry->Field16(highAt, static_cast<unsigned>((value >> 16) & 0xFFFF));
}

// The field number for the high half must be the same here and in StoreCluster below, or numbers
// above 0xFFFF would not read back as stored.
unsigned long DOS20FAT::StoredCluster(DirEntry const* entry) const {
  return StoredSplitCluster(entry, 12);
}

void DOS20FAT::StoreCluster(DirEntry* entry, unsigned long value) const {
  StoreSplitCluster(entry, value, 12);
}

unsigned long DOS32FAT::StoredCluster(DirEntry const* entry) const {
  return StoredSplitCluster(entry, 20);
}

void DOS32FAT::StoreCluster(DirEntry* entry, unsigned long value) const {
  StoreSplitCluster(entry, value, 20);
}

// Entries hold raw numbers, the rest of the class works with units. This converts on the way in
// and its overload on the way out, so callers of the pair see unit numbers alone.
unsigned long FAT::FirstCluster(DirEntry const* entry) const {
  return RealToMetaCluster(StoredCluster(entry));
}

void FAT::FirstCluster(DirEntry* entry, unsigned long value) {
  StoreCluster(entry, MetaToRealCluster(value));
}

unsigned long FAT::FirstRealCluster(DirEntry const* entry) const {
  return HasRawClusters() ? StoredCluster(entry) : 0;
}

void FAT::FirstRealCluster(DirEntry* entry, unsigned long value) {
  if (HasRawClusters()) StoreCluster(entry, value);
}

// Follows count links through the disk table. The range is tested before a step, not after the
// last one, so the result itself may be an end mark: one step from a chain's last cluster returns
// the mark, two steps print a message and return 0. A count of 0 returns n unchecked.
unsigned long FAT::NextRealCluster(unsigned long n, unsigned long count) const {
  if (!HasRawClusters()) return 0;
  std::vector<unsigned char> const& t = meta > 1 ? raw : next;
  unsigned long const limit = units * meta;
  unsigned long c = n;
  for (unsigned long i = 0; i < count; ++i) {
    if (c < 2 || c >= limit) {
      Printf("%sNextRealCluster( ID=%08lxH, #=%04lx ): Invalid=%08lxH after %04lxH loops",
             Variant(), n, count, c, i);
      return 0;
    }
    c = Get(t, c);
  }
  return c;
}

// Skips one whole unit: meta raw links from the first raw cluster. With meta 1 this is the second
// cluster of the chain.
unsigned long FAT::FirstAudioCluster(DirEntry const* entry) const {
  return HasRawClusters() ? NextRealCluster(FirstRealCluster(entry), meta) : 0;
}

// The same walk over the working table, in units. The final value is again unchecked and may be an
// end mark, which is why MapSector tests it.
unsigned long FAT::NextCluster(unsigned long n, unsigned long count) const {
  unsigned long c = n;
  for (unsigned long i = 0; i < count; ++i) {
    if (c < 2 || c >= units) {
      Printf("%sNextCluster( ID=%08lxH, #=%04lx ): Invalid=%08lxH after %04lxH loops",
             version == 0 ? "FAT::" : Variant(), n, count, c, i);
      return 0;
    }
    c = Get(next, c);
  }
  return c;
}

// Stops quietly at the first number outside the table and returns that number, so walking back
// past a chain's start yields the end mark InitPrev put there rather than 0.
unsigned long FAT::PrevCluster(unsigned long n, unsigned long count) const {
  unsigned long c = n;
  for (unsigned long i = 0; i < count && InTable(c); ++i) c = Get(prev, c);
  return c;
}

// Compares by raw clusters when meta is above 1, since the copy has the disk table's layout. It
// goes on after a mismatch to list them all. A 0 also comes back when no copy is kept, so it does
// not by itself prove a match.
int FAT::CompareRecoveryFat() const {
  if (!recovery || recovered.empty()) return 0;
  std::vector<unsigned char> const& t = meta > 1 ? raw : next;
  unsigned long const count = meta > 1 ? units * meta : units;
  int result = 0;
  for (unsigned long n = 0; n < count; ++n) {
    if (Get(t, n) != Get(recovered, n)) {
      Printf("CFT: Mismatch at %d next %0lxH recovery %0lxH", static_cast<int>(n), Get(t, n),
             Get(recovered, n));
      result = -1;
    }
  }
  if (result == 0) Printf("CFT: Matched recovery table %d", static_cast<int>(units));
  return result;
}

// ---- metaclusters ------------------------------------------------------------------------------

void FAT::InitNext() {
  // With one cluster per unit, next was read from the disk directly and there is nothing to
  // derive.
  if (meta < 2) return;
  unsigned long const limit = units * meta;
  for (unsigned long m = 2; MetaToRealCluster(m) + meta - 1 < limit && m < units; ++m) {
    unsigned long const first = MetaToRealCluster(m);
    unsigned long value = 0;
    // A unit whose last raw cluster carries an end mark ends the chain. This is settled before the
    // earlier entries are looked at.
    if (IsLast(Get(raw, first + meta - 1))) {
      value = LastValue();
    } else {
      // A special mark anywhere in the unit becomes the unit's value. Without one, value is
      // overwritten on each pass, and what remains is the link of the last raw cluster, the one
      // that leaves the unit.
      for (unsigned long i = 0; i < meta; ++i) {
        unsigned long const e = Get(raw, first + i);
        // Any end mark, not only the one this system writes: other systems
        // end chains with base + 8.
        if (e == BadValue() || e == ReservedValue() || IsLast(e) || e == RFSReservedValue()) {
          value = e;
          break;
        }
        value = RealToMetaCluster(e);
      }
    }
    // A plain Put, not SetNextCluster: the raw table is the source here, and going through the
    // setter would write it back and mark sectors dirty.
    Put(next, m, value);
  }
}

// A valid unit is a contiguous run: with meta 4 and first 6, entries 6, 7 and 8 must hold 7, 8 and
// 9, while entry 9 may hold any raw data cluster or an end mark. The search stops at the first
// fault, so the message names the earliest.
bool FAT::IsValidMetaCluster(unsigned long m) const {
  if (!HasRawClusters()) return false;
  if (meta < 2 || m < 2) return true;
  unsigned long const first = MetaToRealCluster(m);
  unsigned long const limit = units * meta;
  if (first + meta > limit) return false;
  char const* fault = nullptr;
  for (unsigned long i = 0; i < meta && fault == nullptr; ++i) {
    unsigned long const e = Get(raw, first + i);
    bool const lastOne = i + 1 == meta;
    // End marks lie outside the data range too, so they land here and are told apart from free,
    // bad or reserved values. An end mark is accepted in the last raw cluster alone.
    if (e < 2 || e >= limit) {
      if (!IsLast(e))
        fault = "Invalid chain";
      else if (!lastOne)
        fault = "Early end";
    } else if (!lastOne && e != first + i + 1) {
      fault = "Non-contiguous";
    }
  }
  if (fault == nullptr) return true;
  if (FILESYS_DebugFlag)
    Printf("FAT::IsValidMetaCluster( %08lxH ): %s [%08lx %08lx %08lx]", first, fault,
           Get(raw, first), meta > 1 ? Get(raw, first + 1) : 0ul,
           meta > 2 ? Get(raw, first + 2) : 0ul);
  return false;
}

bool FAT::IsValidMetaClusterChain(unsigned long m) const {
  if (meta < 2 || m < 2) return true;
  if (!IsValidCluster(m) || !IsValidMetaCluster(m)) {
    Printf("FAT::IsValidMetaClusterChain( %08lxH ): Invalid chain at first metacluster\n", m);
    return false;
  }
  unsigned long c = m;
  // Bounds the walk: more links than there are units means some unit was met twice.
  for (unsigned long links = 0;; ++links) {
    if (links > units + 1) {
      if (FILESYS_DebugFlag) Printf("FAT::IsValidMetaClusterChain( %08lxH ) = CIRCULAR!\n", m);
      return true;
    }
    unsigned long const v = NextCluster(c);
    if (IsLast(v)) return true;
    if (!IsData(v)) {
      Printf("FAT::IsValidMetaClusterChain( %08lxH ): Invalid ID=%08lx after %04lxH clusters\n", m,
             v, links + 1);
      return false;
    }
    if (!IsValidMetaCluster(v)) {
      Printf("FAT::IsValidMetaClusterChain( %08lxH ): Invalid chain after %04lxH metaclusters\n", m,
             links + 1);
      return false;
    }
    c = v;
  }
}

// ---- chains ------------------------------------------------------------------------------------

unsigned long FAT::ChainCount(unsigned long n) const {
  // The start must be a data cluster itself; an end mark or a free entry has no chain and counts
  // as 0.
  if (!IsData(n) || IsLast(n)) {
    Printf("FAT::ChainCount( cluster=%08lxH ) is invalid, assume zero chain count\n", n);
    return 0;
  }
  unsigned long count = 0;
  unsigned long c = n;
  for (;;) {
    if (count > units + 1) {
      if (FILESYS_DebugFlag) Printf("FAT::ChainCount( %08lxH ) = CIRCULAR!\n", n);
      return 0;
    }
    unsigned long const v = NextCluster(c);
    if (!IsData(v)) {
      Printf("FAT::ChainCount( cluster=%08lxH ) hit invalid ID=%08lx after %04lxH clusters\n", n, v,
             count);
      return count;
    }
    // Counts the cluster just left, so the last one is included. For a chain 5, 6, end: reading 6
    // makes 1, reading the end mark makes 2. A link to a free or bad value returns before this
    // line, without the cluster that held it.
    ++count;
    if (IsLast(v)) return count;
    c = v;
  }
}

unsigned long FAT::MapSector(unsigned long cluster, unsigned long sectorOffset) const {
  ::BootSector const* boot = Boot();
  if (boot == nullptr) return 0;
  // With 4 sectors per cluster and meta 2 a unit has 8 sectors; offset 19 then means two links on
  // (19 / 8) and sector 3 within that unit (19 % 8).
  unsigned long const unit = static_cast<unsigned long>(boot->SectorsPerCluster()) * meta;
  unsigned long const c = NextCluster(cluster, sectorOffset / unit);
  // A chain shorter than the offset has no such sector.
  if (!IsValidCluster(c)) return 0;
  return boot->MapCluster(c) + sectorOffset % unit;
}

// Reads the working table, so with meta above 1 the result counts units, not raw clusters.
unsigned long FAT::BadClusterCount() const {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  unsigned long count = 0;
  for (unsigned long c = 2; c < units; ++c)
    if (IsBad(Get(next, c))) ++count;
  return count;
}

// Accepts any cluster of the chain and follows links until one is not a valid cluster, be it an
// end mark or a broken link. If the first link already is none, the argument comes back. The step
// limit ends the walk on a chain that loops.
unsigned long FAT::ChainEnd(unsigned long last) const {
  unsigned long c = last;
  for (unsigned long links = 0; links <= units; ++links) {
    unsigned long const v = NextCluster(c);
    if (!IsValidCluster(v)) break;
    c = v;
  }
  return c;
}

// ---- previous links ----------------------------------------------------------------------------

void FAT::InitPrev() {
  // The zeros serve as "not visited yet": below, a back link that is no longer free shows that a
  // walk has been there.
  std::fill(prev.begin(), prev.end(), 0);
  if (units < 2) return;
  Put(prev, 0, LastValue());
  Put(prev, 1, LastValue());
  for (unsigned long c = 2; c < units; ++c) {
    unsigned long const nextValue = Get(next, c);
    unsigned long const prevValue = Get(prev, c);
    if (IsFree(nextValue)) {
      if (!IsFree(prevValue))
        Printf("InitPrev: %04lx: NEXT=%04lx PREV=%04lx (Weird free)\n", c, nextValue, prevValue);
    } else if (IsBad(nextValue) || IsReserved(nextValue)) {
      // The mark is copied over, so a bad or reserved cluster shows as such in both tables.
      if (IsFree(prevValue))
        Put(prev, c, nextValue);
      else
        Printf("InitPrev: %04lx: NEXT=%04lx PREV=%04lx (Weird special)\n", c, nextValue, prevValue);
    } else if (nextValue >= 2 && nextValue < units) {
      if (!IsFree(prevValue)) continue;  // reached already from its chain's start
      // c is taken for a chain's start until a later walk proves otherwise. For 9, 4, 5, end: c =
      // 4 gets the end mark and 5 gets 4; when c reaches 9, the walk finds the end mark at 4 and
      // replaces it with 9.
      Put(prev, c, LastValue());
      unsigned long g = c;
      unsigned long x = nextValue;
      // The step limit covers chains that loop back without reaching an end mark.
      for (unsigned long steps = 0; steps <= units && !IsLast(x); ++steps) {
        unsigned long const xn = Get(next, x);
        if (!IsData(xn)) {
          Printf("InitPrev: %04lx: NEXT=%04lx PREV=%04lx (Bad chain)\n", x, xn, g);
          break;
        }
        unsigned long const xp = Get(prev, x);
        if (!IsData(xp)) {
          Put(prev, x, g);
          g = x;
          x = xn;
          continue;
        }
        if (IsLast(xp))
          Put(prev, x, g);  // entered from another start
        else
          Printf("InitPrev: %04lx: NEXT=%04lx PREV=%04lx (odd chain walk)\n", x, xn, xp);
        // What follows x was linked by the earlier walk, so going on would find only entries
        // already set.
        break;
      }
    } else if (IsLast(nextValue)) {
      // A chain of one cluster, or an end whose chain starts at a higher number; in the second
      // case the later walk replaces this mark with the real predecessor.
      if (IsFree(prevValue)) Put(prev, c, LastValue());
    } else {
      Printf("InitPrev: %04lx: NEXT=%04lx PREV=%04lx (Unknown state)\n", c, nextValue, prevValue);
    }
  }
}

// ---- reading and writing -----------------------------------------------------------------------

int FAT::Copies(int* copies) const {
  ::BootSector const* boot = Boot();
  // Without mirroring a single copy is read and written, and an active number of 2 or more falls
  // back to copy 0. The caller's array must have room for two entries, and the return value says
  // how many are filled.
  if (boot != nullptr && !boot->IsFATMirrored()) {
    copies[0] = static_cast<int>(boot->ActiveFAT() < 2 ? boot->ActiveFAT() : 0);
    return 1;
  }
  copies[0] = 0;
  copies[1] = 1;
  return 2;
}

int FAT::ReadSectors(int copy, unsigned long first, unsigned long count) {
  return TransferSectors(false, copy, first, count);
}

int FAT::WriteSectors(int copy, unsigned long first, unsigned long count) {
  return TransferSectors(true, copy, first, count);
}

// Moves sectors between the disk table and one copy on the volume; memory and disk advance by the
// same first. Sector 3 of a table with 512-byte sectors lies at byte 1536. A range past the table
// is refused, which also keeps the spare sector off the disk.
int FAT::TransferSectors(bool write, int copy, unsigned long first, unsigned long count) {
  ::BootSector* boot = Boot();
  if (boot == nullptr) return ERR_NO_VOLUME;
  std::vector<unsigned char>& t = DiskTable();
  if (first + count > sectorsPerFAT || t.empty()) return ERR_INVALID_FAT;
  unsigned char* const at = t.data() + first * sectorSize;
  unsigned long const sector = boot->FirstFATSector(copy) + first;
  auto const n = static_cast<unsigned>(count);
  return write ? volume->WriteSectors(at, sector, n) : volume->ReadSectors(at, sector, n);
}

bool FAT::IsValid() const {
  if (next.empty()) return false;
  unsigned long const one = Get(next, 1);
  // Entry 1 is what Write clears while a copy is under way, so a copy left half written fails this
  // test. The check looks at next, so with meta above 1 the raw table's first sector must have
  // been copied there before.
  if (next[0] >= 0xF0 && (one == LastValue() || one == (LastValue() >> 1))) return true;
  Printf("InvalidFAT: NextCluster( VALID_CLUSTER=%lxH )=%08lxH Last=%08lxH IDByte=%02xH\n", 1ul,
         one, LastValue(), next[0]);
  return false;
}

// Builds an empty table in memory. No sector is marked dirty, so Update would not put it out; that
// takes Write, which writes the whole table.
int FAT::Initialize() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  ::BootSector* boot = Boot();
  if (boot == nullptr || units < 2) return ERR_INVALID_FAT;
  std::fill(next.begin(), next.end(), 0);
  std::fill(prev.begin(), prev.end(), 0);
  ForgetDiskValues();  // a new table: all of it goes out
  for (unsigned long n = 0; n < 2; ++n) {
    Put(next, n, LastValue());
    Put(prev, n, LastValue());
  }
  if (meta > 1) {
    std::fill(raw.begin(), raw.end(), 0);
    Put(raw, 0, LastValue());
    Put(raw, 1, LastValue());
    raw[0] = boot->MediaDescriptor();
  }
  // Comes after the Put of entry 0, which would overwrite this low byte with part of the end mark.
  next[0] = boot->MediaDescriptor();
  if (recovery) {
    std::fill(recovered.begin(), recovered.end(), 0);
    std::copy(DiskTable().begin(), DiskTable().end(), recovered.begin());
  }
  FillFreeCache(true);
  return 0;
}

// Tries the copies in turn and takes the first that reads and passes IsValid. If none does, the
// caller gets the status of the last one tried, and the derived tables are not rebuilt.
int FAT::Read() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (Boot() == nullptr) return ERR_NO_VOLUME;
  if (units < 2) return ERR_INVALID_FAT;
  int copies[2];
  int const count = Copies(copies);
  int status = ERR_INVALID_FAT;
  bool valid = false;
  for (int i = 0; i < count && !valid; ++i) {
    status = ReadSectors(copies[i], 0, sectorsPerFAT);
    if (status != 0) continue;
    // The first byte and entry 1 are the same in the raw and working tables.
    if (meta > 1) std::memcpy(next.data(), raw.data(), sectorSize);
    valid = IsValid();
    if (!valid) {
      Printf("FAT copy %d is invalid\n", copies[i]);
      if (FILESYS_DebugFlag) {
        Boot()->Dump();
        Dump(0, 0, nullptr, true);
      }
      status = ERR_INVALID_FAT;
    }
  }
  if (!valid) return status;
  ForgetDiskValues();
  // InitNext must run before InitPrev, as the back links are worked out from next.
  if (meta > 1) InitNext();
  InitPrev();
  FillFreeCache(true);
  if (recovery) {
    std::copy(DiskTable().begin(), DiskTable().end(), recovered.begin());
    if (WriteRecoveryFat() != 0) {
      Printf("CFT: Error writing recovery fat closing CFT\n");
      // The read itself still succeeds when the recovery file cannot be written; the cleared
      // switch keeps FAT objects built afterwards from having a copy.
      MORVU_useCFTFlag = 0;
    }
  }
  return 0;
}

// Sets entry 1 in both tables without keeping its old value or marking a sector: the change just
// brackets a write and is undone right after it.
void FAT::PutFirst(unsigned long value) {
  Put(DiskTable(), 1, value);
  if (meta > 1) Put(next, 1, value);
}

// Joins neighbouring marked sectors into one transfer: with 2, 3, 4 and 7 marked it writes three
// sectors from 2 and one from 7. It stops at the first error and leaves the mask alone, so the
// caller decides when the marks may go.
int FAT::WriteRuns(int copy, ::DirtyMask const& mask) {
  for (unsigned long s = 0; s < sectorsPerFAT;) {
    if (!mask.IsSet(static_cast<long>(s))) {
      ++s;
      continue;
    }
    unsigned long end = s + 1;
    while (end < sectorsPerFAT && mask.IsSet(static_cast<long>(end))) ++end;
    int const status = WriteSectors(copy, s, end - s);
    if (status != 0) return status;
    s = end;
  }
  return 0;
}

int FAT::Write() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  ::BootSector* boot = Boot();
  if (boot == nullptr) return ERR_NO_VOLUME;
  int copies[2];
  int const count = Copies(copies);
  int status = 0;
  // After an error the next copy is not begun, so it keeps its former, whole state.
  for (int i = 0; i < count && status == 0; ++i) {
    // Entry 1 stays 0 on disk until the copy is whole: a broken write
    // leaves a copy that is refused.
    PutFirst(FreeValue());
    status = WriteSectors(copies[i], 0, sectorsPerFAT);
    // Put back before the status is looked at, so memory holds a proper entry 1 even after a
    // failed write.
    PutFirst(LastValue());
    if (status == 0) status = WriteSectors(copies[i], 0, 1);
  }
  if (status != 0) return status;
  FillFreeCache(true);
  // Reached only when all copies are out. After an error the marks and kept values remain, and a
  // later Update still has them to write.
  dirtyMask.Reset();
  ForgetDiskValues();
  status = boot->UpdateFreeSpace(freeCount, NextFreeCluster());
  if (recovery) {
    std::copy(DiskTable().begin(), DiskTable().end(), recovered.begin());
    WriteRecoveryFat();
  }
  return status;
}

// The changed sectors as they go to disk, added to what the recovery copy
// still lacks (not in place of it).
void FAT::KeepInRecoveryCopy() {
  // Has to run before dirtyMask is reset, as that mask says which sectors to copy. The copy has
  // the disk table's layout, so the sectors match byte for byte.
  if (!recovery) return;
  for (unsigned long s = 0; s < sectorsPerFAT; ++s) {
    if (!dirtyMask.IsSet(static_cast<long>(s))) continue;
    recoveryMask.Set(static_cast<long>(s));
    std::memcpy(recovered.data() + s * sectorSize, DiskTable().data() + s * sectorSize, sectorSize);
  }
}

// The changed sectors of every copy, each copy's first sector last.
int FAT::WriteDirtySectors() {
  // The first sector goes out for each copy even if it is not marked, since it carries entry 1.
  // The marks are left standing: Update clears them, UpdateLinks needs them again.
  int copies[2];
  int const count = Copies(copies);
  int status = 0;
  for (int i = 0; i < count && status == 0; ++i) {
    PutFirst(FreeValue());
    status = WriteRuns(copies[i], dirtyMask);
    PutFirst(LastValue());
    if (status == 0) status = WriteSectors(copies[i], 0, 1);
  }
  return status;
}

int FAT::Update() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  // With nothing marked, neither the disk nor the recovery file is touched.
  if (!dirtyMask.IsDirty()) return 0;
  ::BootSector* boot = Boot();
  if (boot == nullptr) return ERR_NO_VOLUME;
  KeepInRecoveryCopy();
  // While the disk is open for recording, the copy's file first: a restore
  // takes the copy's links into clusters the disk holds free, so a copy
  // older than a free the disk got (a save's trim) would link a closed
  // file's end back.
  if (boot->UnitSerialNumber()[0] != 0) UpdateRecoveryFat();
  int const status = WriteDirtySectors();
  if (status != 0) return status;
  dirtyMask.Reset();
  ForgetDiskValues();
  // A count of 0 is taken as not known and counted anew; on a volume that is really full this
  // repeats the count and gives 0 again.
  if (freeCount == 0) freeCount = CountFree();
  return boot->UpdateFreeSpace(freeCount, NextFreeCluster());
}

// Writes new links but holds back frees. If entry 8 holds 9 on the disk and was freed in memory,
// the disk gets 9 again now and 0 with the next Update.
int FAT::UpdateLinks() {
  RTXSemaphoreBlock lock(FileSystem::SyncSem());
  if (!dirtyMask.IsDirty()) return 0;
  if (Boot() == nullptr) return ERR_NO_VOLUME;
  // Entries freed since the disk last had them keep their old value there
  // for now: a folder entry on the disk may still lead into them.
  std::vector<unsigned char>& t = DiskTable();
  std::vector<std::pair<unsigned long, unsigned long>> held;
  for (auto const& [n, old] : diskValues)
    if (IsFree(Get(t, n)) && !IsFree(old)) held.emplace_back(n, old);
  // With no free to hold back this is an ordinary Update, which also clears the marks and renews
  // the free space figures.
  if (held.empty()) return Update();
  // Only the disk table is changed for the time of the write; with meta above 1, next goes on
  // showing these clusters as free. The lock held since the start keeps others that take it from
  // acting on the borrowed values.
  for (auto const& [n, old] : held) Put(t, n, old);
  // The recovery copy follows what the disk gets, or a restart from it
  // would lack the links the folders now lead into.
  KeepInRecoveryCopy();
  if (Boot()->UnitSerialNumber()[0] != 0) UpdateRecoveryFat();
  int const status = WriteDirtySectors();
  // Done even when the write failed, as memory must show the clusters as free again. The kept disk
  // values stay as well, so a second UpdateLinks before the next Update holds back the same
  // entries.
  for (auto const& held1 : held) Put(t, held1.first, FreeValue());
  // The dirty marks stay: the frees go out with the next Update.
  return status;
}

// ---- dump --------------------------------------------------------------------------------------

long FAT::Dump(unsigned long first, unsigned long last, DumpAborter* aborter, bool header) const {
  if (header) {
    Printf("\nFAT\n");
    Printf("%-20s = %04xH\n", "FATCount", static_cast<unsigned>(FATCount()));
    Printf("%-20s = %04xH\n", "SectorCount", static_cast<unsigned>(sectorsPerFAT));
    Printf("%-20s = %04xH\n", "NumClusters", static_cast<unsigned>(units));
  }
  // last is inclusive, and 0 or a number past the table means up to the end. The return value is
  // one past the last entry shown, or the aborter's own code if it stopped the dump.
  unsigned long const end = last == 0 || last >= units ? units : last + 1;
  int const d = dumpDigits;
  auto value = [this](std::vector<unsigned char> const& t, unsigned long n) {
    // Cropped to the digits chosen for this number of units, so the columns keep their width.
    return Get(t, n) & dumpMask;
  };
  if (!header) {
    for (unsigned long n = first; n < end; ++n) {
      Printf("%0*lx.%0*lx", d, value(next, n), d, value(prev, n));
      if (aborter != nullptr) {
        int const stop = aborter->Abort();
        if (stop != 0) return stop;
      }
    }
    return static_cast<long>(end);
  }
  unsigned long const perLine = static_cast<unsigned long>(dumpPerLine);
  bool collapsing = false;
  for (unsigned long line = first; line < end; line += perLine) {
    unsigned long const lineEnd = std::min(end, line + perLine);
    bool zero = true;
    for (unsigned long n = line; n < lineEnd && zero; ++n)
      zero = value(next, n) == 0 && value(prev, n) == 0;
    // The first and last lines are printed even when all zero, so the range shown stays visible.
    // Between them a run of zero lines shrinks to one line with dots.
    bool const edge = line == first || lineEnd == end;
    if (zero && !edge) {
      if (!collapsing) Printf("%0*lx: %0*x.%0*x ...\n", d, line, d, 0, d, 0);
      collapsing = true;
      continue;
    }
    collapsing = false;
    char text[256];
    int at = std::snprintf(text, sizeof text, "%0*lx: ", d, line);
    for (unsigned long n = line; n < lineEnd; ++n) {
      // An extra gap halfway: with 8 entries a line, it comes before the fifth.
      if (n != line && (n - line) % static_cast<unsigned long>(dumpSeparator) == 0 &&
          at < static_cast<int>(sizeof text))
        at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), " ");
      // snprintf returns the length the text would have needed, so at can pass the end of the
      // buffer; the test keeps the remaining size from wrapping round to a huge number.
      if (at < static_cast<int>(sizeof text))
        at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "%0*lx.%0*lx ", d,
                            value(next, n), d, value(prev, n));
      if (aborter != nullptr) {
        int const stop = aborter->Abort();
        if (stop != 0) {
          // The entries gathered so far are printed before leaving, so a stopped dump does not
          // lose its last partial line.
          Printf("%s\n", text);
          return stop;
        }
      }
    }
    Printf("%s\n", text);
  }
  return static_cast<long>(end);
}
