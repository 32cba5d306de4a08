// The file, offset, track and flat maps, and the region lists' walk through
// them.
#include "model/FileMap.h"

#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "FileID.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileStream.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/SampleText.h"

namespace {

// Carries regions and file lists over to new file numbers, and keeps the tables needed for that:
// old to new identifiers, the byte range used of each file, the tracks that use it, and its name
// for export. The central path is FileMap::Map, which looks up a region's file and then renames
// it, splits the region over several new files, or drops it and logs an error. A new identifier of
// 0 in the full table marks a file as split and sends its regions to the partial table. OffsetMap
// then trims regions to a time range and shifts their offsets to the part of the file that is
// kept.
constexpr uint32_t kLibraryBit = 1u << 23;

using Position = RegionList::Position;

// Without an engine, or for a negative track, everything counts as group 0.
int LocalGroup(int track) {
  return theQD6 != nullptr && track >= 0 ? theQD6->Track2Group(track) : 0;
}

// For Find: the entry of a file (the entries of one map hold a file once).
auto OfFile(unsigned long file) {
  // Identifiers are compared in 32 bits, the width in which the maps store them; unsigned long can
  // be wider.
  return [id = static_cast<uint32_t>(file)](auto const& e) { return e.file == id; };
}
auto OfOld(unsigned long oldID) {
  return [id = static_cast<uint32_t>(oldID)](auto const& p) { return p.oldID == id; };
}

// A map's dump: its count, then print of each entry with its index.
template <class T, class F>
void DumpEntries(char const* label, filemap::BlockChain<T> const& chain, F print) {
  if (label == nullptr) label = "";
  Printf("%s: COUNT=%08x", label, static_cast<unsigned>(chain.Count()));
  unsigned i = 0;
  chain.ForEach([&](T const& e) {
    print(label, i++, e);
    return true;
  });
}

}  // namespace

// ---- FileMap ------------------------------------------------------------------------------------

void FileMap::Add(unsigned long oldID, unsigned long newID) {
  // Duplicates are not checked: one old identifier may have several new ones, and Map chooses
  // among them by group.
  full.Add({static_cast<uint32_t>(oldID), static_cast<uint32_t>(newID)});
}

// The first piece of a file also enters the old identifier with new identifier 0 in the full
// table, which is how Map recognises a split file. Later pieces find that 0 and only add to the
// partial table. A file already mapped to a real identifier is refused, so it cannot be both
// renamed and split.
void FileMap::AddPartial(unsigned long oldID, unsigned long newID, unsigned long clusterOffset,
                         unsigned long clusterCount) {
  unsigned long mapped = 0;
  if (Lookup(oldID, &mapped) != 0) {
    if (mapped != 0) {
      Printf("FileMap::Add(): OLD ID=%08lxH ALREADY MAPPED TO ID=%08lxH!", oldID, mapped);
      return;
    }
  } else {
    Add(oldID, 0);
  }
  partial.Add({static_cast<uint32_t>(oldID), static_cast<uint32_t>(newID),
               static_cast<uint32_t>(clusterOffset), static_cast<uint32_t>(clusterCount)});
  Printf(FILESYS_DebugFlag,
         "FileMap::Add(): OLD=%08lxH NEW=%08lxH ClustOff=%04lxH ClustCount=%04lxH", oldID, newID,
         clusterOffset, clusterCount);
}

// The value is OR-ed into the entry, so here the second number works as a set of bits: after
// Merge(9, 1) and Merge(9, 4), Lookup(9) delivers 5.
void FileMap::Merge(unsigned long oldID, unsigned long value) {
  Pair* const p = full.Find(OfOld(oldID));
  if (p == nullptr)
    Add(oldID, value);
  else
    p->newID |= static_cast<uint32_t>(value);
}

// A split file also answers 1, with a new identifier of 0, so the result alone does not prove that
// there is a usable new file.
int FileMap::Lookup(unsigned long oldID, unsigned long* newID) const {
  Pair const* const p = full.Find(OfOld(oldID));
  if (p == nullptr) return 0;
  if (newID != nullptr) *newID = p->newID;
  return 1;
}

unsigned long FileMap::OldFileID(unsigned long newID) const {
  Pair const* const p =
      full.Find([&](Pair const& x) { return x.newID == static_cast<uint32_t>(newID); });
  return p != nullptr ? p->oldID : 0;
}

// This takes an entry with a larger new identifier, not necessarily the smallest such one, so
// stepping through with each result in turn relies on entries in ascending order. Split markers
// are passed over because 0 is never larger; 0 as the result means the end.
unsigned long FileMap::NextFileID(unsigned long id) const {
  Pair const* const p =
      full.Find([&](Pair const& x) { return x.newID > static_cast<uint32_t>(id); });
  return p != nullptr ? p->newID : 0;
}

// The limit is the number of logged errors, which can be lower than the error count because the
// log has a fixed size. An index outside it leaves both outputs untouched.
void FileMap::GetLoggedError(int i, int* track, SampleNumber* start) const {
  if (i < 0 || i >= loggedErrorCount) return;
  if (track != nullptr) *track = loggedErrors[i].track;
  if (start != nullptr) *start = loggedErrors[i].start;
}

void FileMap::Reset() {
  full.Reset();
  partial.Reset();
  ResetErrorCounts();
}

void FileMap::Dump(char const* label) const {
  DumpEntries(label, full, [](char const* l, unsigned i, Pair const& p) {
    Printf("%s: %04x: MAP=%08x OLD=%08x NEW=%08x", l, i, 0u, static_cast<unsigned>(p.oldID),
           static_cast<unsigned>(p.newID));
  });
  if (label == nullptr) label = "";
  Printf("%s: SPLITCOUNT=%08xH", label, static_cast<unsigned>(SplitCount()));
  partial.ForEach([&](Partial const& p) {
    Printf("%s: ADDR=%08xH: OLD=%08xH NEW=%08xH ClustOff=%04xH ClustCount=%04xH", label, 0u,
           static_cast<unsigned>(p.oldID), static_cast<unsigned>(p.newID),
           static_cast<unsigned>(p.clusterOffset), static_cast<unsigned>(p.clusterCount));
    return true;
  });
}

// The region must be the one at position in list. It may be deleted here and its place in the list
// removed, so a caller walking the list has to fetch the next position first and must not touch
// the region afterwards.
void FileMap::Map(RegionList* list, void* position, Region* region) {
  // The old identifier is kept because the scan renames the region, while further comparisons and
  // messages still need the old value.
  uint32_t const id = static_cast<uint32_t>(static_cast<unsigned long>(region->File()));
  int const group = LocalGroup(localTrack);
  bool matched = false, multiple = false, otherGroup = false, split = false;
  auto scan = [&](uint32_t wanted, bool swapped) {
    bool any = false;
    full.ForEach([&](Pair const& p) {
      // Entries of one old identifier must therefore stand next to each other: with old
      // identifiers 5, 5, 7, 5 a scan for 5 stops at the 7 and misses the last one.
      if (p.oldID != wanted) return !any;  // a run of one old identifier ends the scan
      any = true;
      if (p.newID == 0) {
        split = true;
        return false;
      }
      if (matched || otherGroup) multiple = true;
      // Only a new file in the disk group of the track being mapped is taken. If several qualify,
      // the last one in the run stays in the region.
      if (static_cast<int>(FileID(p.newID).GroupID()) == group) {
        if (swapped)
          Printf("FileMap contains %08x but playlist says %08x", static_cast<unsigned>(p.oldID),
                 static_cast<unsigned>(id));
        region->File(FileID(p.newID));
        matched = true;
        Printf(FILESYS_DebugFlag, "FileMap: %08x.SND -> %08x.SND", static_cast<unsigned>(id),
               static_cast<unsigned>(p.newID));
      } else {
        otherGroup = true;
        Printf("FileMap %08x also maps to group %d", static_cast<unsigned>(p.newID),
               static_cast<int>(FileID(p.newID).GroupID()));
      }
      return true;
    });
  };
  scan(id, false);
  if (split) {
    SplitRegion(list, position, region);
    return;
  }
  // The second attempt flips bit 23, in either direction: 00800012 is tried as 00000012 and the
  // reverse. It runs only in a nonzero mode, when no entry in this group matched.
  if (mode != 0 && !matched) scan(id ^ kLibraryBit, true);
  if (split) {
    SplitRegion(list, position, region);
    return;
  }
  // In mode 0 an unmatched region simply keeps its old file. Otherwise it is counted, logged while
  // there is room, and taken out of the list.
  if (mode != 0 && !matched) {
    errorCount++;
    Printf("No full FileMap match for region(S%09llx,F%08x,O%09llx,L%09llx)",
           U(region->StartSample()), static_cast<unsigned>(id), U(region->FileOffset()),
           U(region->Length()));
    if (loggedErrorCount < kLoggedErrors) {
      Printf("  track %d at %09llx", localTrack, U(region->StartSample()));
      // The start is copied into the log before the region is deleted below.
      loggedErrors[loggedErrorCount++] = {localTrack, region->StartSample()};
    }
    list->RemoveAt(static_cast<Position>(position));
    delete region;
    return;
  }
  if (multiple && !otherGroup)
    Printf("Error: multiple mappings found for %08x.SND", static_cast<unsigned>(id));
}

// Each partial entry covers samples S to S+N of the old file, and the region uses O to E. Their
// overlap becomes a new region in out. With 1000 samples per cluster, a piece at cluster 2 of 3
// clusters gives S=2000 and N=3000. A region at 10000 with O=1500 and L=2000 ends at E=3500, so
// the new region starts at 10500, at offset 0 of the new file, and is 1500 long.
void FileMap::SplitRegion(RegionList* out, Region const* region) const {
  uint32_t const id = static_cast<uint32_t>(static_cast<unsigned long>(region->File()));
  Printf(FILESYS_DebugFlag, "SplitRegion( repList=%08xH, region(S%09llx,F%08x,O%09llx,L%09llx) )",
         0u, U(region->StartSample()), static_cast<unsigned>(id), U(region->FileOffset()),
         U(region->Length()));
  long long const spc = region->SamplesPerCluster();
  partial.ForEach([&](Partial const& p) {
    if (p.oldID != id) return true;
    long long const S = static_cast<long long>(static_cast<uint32_t>(p.clusterOffset * spc));
    long long const N = static_cast<long long>(static_cast<uint32_t>(p.clusterCount * spc));
    long long const O = region->FileOffset().Sample();
    long long const L = region->Length().Sample();
    long long const E = O + L;
    long long start = region->StartSample().Sample(), offset = 0, length = 0;
    char const* what = nullptr;
    // The order of the tests matters, as each branch relies on those before it: the third may
    // assume that the region runs past the end of the piece, and the last two that it starts
    // before the piece and ends inside or beyond it.
    if (O >= S + N) {
      what = "completely after split";
    } else if (O >= S && E <= S + N) {
      what = "begins at/after, ends before/at split";
      offset = O - S;
      length = L;
    } else if (O >= S) {
      what = "begins at/after, ends at/after split";
      offset = O - S;
      // With S=2000, N=3000, O=4000 and L=2000, the offset is 2000 and only 1000 samples are left
      // in this piece; the rest must come from another entry.
      length = N - (O - S);
    } else if (E <= S) {
      what = "completely before split";
    } else if (E >= S + N) {
      what = "begins before, ends at/after split";
      start += S - O;
      length = N;
    } else {
      what = "begins before, ends midway";
      start += S - O;
      length = L - (S - O);
    }
    Printf(FILESYS_DebugFlag, "SplitRegion: [OF%08x,NF%08x,FO%08x,FS%08x] %s",
           static_cast<unsigned>(p.oldID), static_cast<unsigned>(p.newID), static_cast<unsigned>(S),
           static_cast<unsigned>(N), what);
    // The two cases without overlap leave the length at 0 and end here, as does an empty region.
    if (length <= 0) return true;
    Region* piece = new (std::nothrow)
        Region(SampleNumber(start), FileID(p.newID), SampleNumber(offset), SampleNumber(length));
    if (piece == nullptr) {
      Printf("FileMap::SplitRegion(): NULL REGION!");
      // Running out of memory loses this piece only; the walk goes on with the others.
      return true;
    }
    Printf(FILESYS_DebugFlag, "SplitRegion: NewRegion[S%09llx,F%08x,O%09llx,L%09llx]",
           U(piece->StartSample()), static_cast<unsigned>(p.newID), U(piece->FileOffset()),
           U(piece->Length()));
    out->AddRawRegion(piece, nullptr, 1);
    return true;
  });
}

// The pieces are collected in a list of their own first, so the original region is replaced only
// once at least one piece exists. If none is found, or the list cannot be made, the region stays
// where it is with its old file.
void FileMap::SplitRegion(RegionList* list, void* position, Region* region) const {
  Printf(FILESYS_DebugFlag,
         "SplitRegion( list=%08xH, pos=%08xH, region(S%09llx,F%08x,O%09llx,L%09llx) )", 0u, 0u,
         U(region->StartSample()),
         static_cast<unsigned>(static_cast<unsigned long>(region->File())), U(region->FileOffset()),
         U(region->Length()));
  RegionList* pieces = new (std::nothrow) RegionList(10);
  if (pieces == nullptr) {
    Printf("FileMap::SplitRegion(): NULL LIST!");
    return;
  }
  SplitRegion(pieces, region);
  if (pieces->IsEmpty()) {
    Printf("FileMap::SplitRegion( %08xH ): No split found!",
           static_cast<unsigned>(static_cast<unsigned long>(region->File())));
  } else {
    auto const pos = static_cast<Position>(position);
    // The pieces go in while the old position is still in the list, since it is the anchor for the
    // insertion; only then is it removed and its region deleted.
    list->InsertAfter(pos, pieces, 0);
    list->RemoveAt(pos);
    delete region;
  }
  delete pieces;
}

// ---- OffsetMap ----------------------------------------------------------------------------------

void OffsetMap::Add(unsigned long file, SampleNumber firstSample, long long byteOffset,
                    long long byteLength) {
  entries.Add({static_cast<uint32_t>(file), firstSample, byteOffset, byteLength});
}

// One entry per file grows to span everything merged into it, including gaps. From offset 1000 and
// length 500, merging 800 with length 300 gives offset 800 and length 700; merging 1400 with
// length 400 then gives length 1000. The first sample changes only when the start moves down, so
// it keeps belonging to the byte offset.
void OffsetMap::Merge(unsigned long file, SampleNumber firstSample, long long byteOffset,
                      long long byteLength) {
  Entry_* const e = entries.Find(OfFile(file));
  if (e == nullptr) {
    Add(file, firstSample, byteOffset, byteLength);
    return;
  }
  // The old end is taken before the offset moves, otherwise the new length would be measured from
  // the wrong start.
  long long const end = e->byteOffset + e->byteLength;
  if (byteOffset < e->byteOffset) {
    e->byteOffset = byteOffset;
    e->firstSample = firstSample;
    e->byteLength = end - byteOffset;
  }
  if (byteOffset + byteLength > e->byteOffset + e->byteLength)
    e->byteLength = byteOffset + byteLength - e->byteOffset;
}

// Each file of the group counts its bytes in 512-byte blocks, rounded up, plus one more block:
// 1000 bytes give 2 + 1 = 3. When the save volume is native BWAV, one cluster is added to each
// file's bytes before rounding.
int OffsetMap::GroupCount(int group) const {
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  unsigned long const header =
      save != nullptr && save->IsNativeBWAV() ? save->BytesPerCluster() : 0;
  int blocks = 0;
  entries.ForEach([&](Entry_ const& e) {
    if (static_cast<int>(FileID(e.file).GroupID()) != group) return true;
    unsigned long const bytes = static_cast<uint32_t>(e.byteLength) + header;
    blocks += static_cast<int>((bytes + 511) / 512 + 1);
    return true;
  });
  return blocks;
}

// Each file is rounded up by itself, because files do not share clusters: with 32768 bytes per
// cluster, lengths of 40000 and 10 give 2 + 1 = 3. A size of 0 or less returns 0 and avoids the
// division.
int OffsetMap::ClusterCount(int bytesPerCluster) const {
  if (bytesPerCluster <= 0) return 0;
  uint32_t const c = static_cast<uint32_t>(bytesPerCluster);
  uint32_t sum = 0;
  entries.ForEach([&](Entry_ const& e) {
    uint32_t const n = static_cast<uint32_t>(e.byteLength);
    sum += (n + c - 1) / c;
    return true;
  });
  return static_cast<int>(sum);
}

// Only the file number bits are compared, so a file is found whatever its other bits say; Merge
// and AdjustFileOffset compare the whole identifier.
int OffsetMap::Lookup(unsigned long file, long long* byteOffset, long long* byteLength) const {
  uint32_t const number = static_cast<uint32_t>(file) & FileID::kFileNumMask;
  Entry_ const* const e =
      entries.Find([&](Entry_ const& x) { return (x.file & FileID::kFileNumMask) == number; });
  if (e == nullptr) return 0;
  if (byteOffset != nullptr) *byteOffset = e->byteOffset;
  if (byteLength != nullptr) *byteLength = e->byteLength;
  return 1;
}

void OffsetMap::Dump(char const* label) const {
  DumpEntries(label, entries, [](char const* l, unsigned i, Entry_ const& e) {
    Printf("%s: %04x: MAP=%08x FILE=%08x OFFSET=%09llx LENGTH=%09llx", l, i, 0u,
           static_cast<unsigned>(e.file), static_cast<unsigned long long>(e.byteOffset),
           static_cast<unsigned long long>(e.byteLength));
  });
}

// Clips the region to the span from-to and makes its offset relative to the entry's first sample.
// A region at 1000 with length 500 and offset 200, clipped to 1200-1400 with first sample 300,
// ends up at 1200 with length 200 and offset 200 + 200 - 300 = 100. A file without an entry
// returns 0 and leaves the region unclipped.
int OffsetMap::AdjustFileOffset(Region* region, SampleNumber from, SampleNumber to) const {
  Entry_ const* const entry = entries.Find(OfFile(static_cast<unsigned long>(region->File())));
  if (entry == nullptr) return 0;
  long long const start = region->StartSample().Sample();
  long long const end = start + region->Length().Sample();
  long long const newStart = start > from.Sample() ? start : from.Sample();
  long long const newEnd = end < to.Sample() ? end : to.Sample();
  long long const length = newEnd - newStart;
  int result = 0;
  if (length > 0) {
    long long offset = region->FileOffset().Sample();
    if (start < from.Sample()) offset += from.Sample() - start;
    offset -= entry->firstSample.Sample();
    region->FileOffset(SampleNumber(offset));
    region->Length(SampleNumber(length));
  } else {
    // Nothing of the region lies in the span. Length and offset keep their old values and only the
    // start is set, so the caller has to act on this status.
    result = ERR_ZERO_LENGTH_REGION;
  }
  region->StartSample(SampleNumber(newStart));
  return result;
}

// ---- TrackMap -----------------------------------------------------------------------------------

void TrackMap::Add(unsigned long file, PhysMask mask) {
  entries.Add({static_cast<uint32_t>(file), mask});
}

// Tracks accumulate: a file used on tracks of several lists ends up with one entry holding the
// union of their masks.
void TrackMap::Merge(unsigned long file, PhysMask mask) {
  Entry_* const e = entries.Find(OfFile(file));
  if (e == nullptr)
    Add(file, mask);
  else
    e->mask = e->mask | mask;
}

int TrackMap::Lookup(unsigned long file, PhysMask* mask) const {
  Entry_ const* const e = entries.Find(OfFile(file));
  if (e == nullptr) return 0;
  if (mask != nullptr) *mask = e->mask;
  return 1;
}

void TrackMap::Dump(char const* label) const {
  DumpEntries(label, entries, [](char const* l, unsigned i, Entry_ const& e) {
    Printf("%s: %04x: MAP=%08x FILE=%08x TRACKS=%06x %06x", l, i, 0u, static_cast<unsigned>(e.file),
           static_cast<unsigned>(e.mask.Mask(0)), static_cast<unsigned>(e.mask.Mask(1)));
  });
}

// ---- FlatMap ------------------------------------------------------------------------------------

void FlatMap::Reset() {
  // AddFile allocated these names with new[], so they are released before clear drops the pointers
  // to them.
  for (CExportFileData& f : files) delete[] f.FileName();
  files.clear();
}

int FlatMap::Export(FileStream* stream) const {
  int status = stream->WriteHeader("FileList");
  if (status == 0) status = stream->Write(GetEntryCount(), "FileCount");
  for (auto it = files.begin(); status == 0 && it != files.end(); ++it) {
    status = stream->WriteHeader("FileMap");
    if (status == 0) status = stream->Write(it->FileID(), "FileID");
    if (status == 0) status = stream->Write(it->FileName(), "FileName");
  }
  return status;
}

// The entries are appended to those already present; a caller who wants only the file's contents
// must call Reset first. After a failure the entries read so far remain.
int FlatMap::Import(FileStream* stream) {
  int count = 0;
  int status = stream->ReadHeader("FileList");
  if (status == 0) status = stream->Read(&count, "FileCount", 0);
  for (int i = 0; status == 0 && i < count; i++) {
    int id = 0;
    char name[32] = {};
    status = stream->ReadHeader("FileMap");
    if (status == 0) status = stream->Read(&id, "FileID", -1);
    if (status == 0) status = stream->Read(name, sizeof name, "FileName", "");
    // A missing record reads as defaults: the entries end there, whatever
    // FileCount claims (a damaged count would add empty names for ever).
    if (status == 0 && id == -1 && name[0] == '\0') break;
    // A record with a name but no identifier becomes 0, which makes AddFile assign the next
    // number.
    if (id == -1) id = 0;
    if (status == 0) status = AddFile(name, id);
  }
  return status;
}

// The list keeps its own copy of the name, so the caller's buffer may be reused at once. An id of
// 0 asks for the last entry's number plus one. An empty list counts as ending in 1, so the first
// number assigned is 2.
int FlatMap::AddFile(char const* name, int id) {
  if (name == nullptr) name = "";
  std::size_t const n = std::strlen(name);
  char* copy = new (std::nothrow) char[n + 1];
  if (copy == nullptr) {
    Printf("FlatMap::AddFile: Not enough free ram to add file");
    return ERR_NO_MEMORY;
  }
  std::memcpy(copy, name, n + 1);
  if (id == 0) id = GetLastFileID() + 1;
  files.emplace_back(copy, id);
  return 0;
}

// When an identifier occurs twice, the earlier entry that has a name wins.
char const* FlatMap::LookupFileName(int id) const {
  for (CExportFileData const& f : files)
    if (f.FileID() == id && f.FileName() != nullptr) return f.FileName();
  return nullptr;
}

// The comparison is exact, including upper and lower case; 0 stands for a name that is null or not
// found.
int FlatMap::LookupFileID(char const* name) const {
  if (name == nullptr) return 0;
  for (CExportFileData const& f : files)
    if (f.FileName() != nullptr && std::strcmp(f.FileName(), name) == 0) return f.FileID();
  return 0;
}

// This is the number of the entry added last, not the largest: after 10 and then 3, the next
// assigned number is 4.
int FlatMap::GetLastFileID() const { return files.empty() ? 1 : files.back().FileID(); }
