// The waveform overview store: save and read passes between the track
// caches and the overview files of the audio volumes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "engine/QD6Waves.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileVolume.h"
#include "engine/WaveFormCache.h"
#include "engine/EngineShared.h"

// Moves waveform overview bytes between the track caches and one overview file per volume. Regions
// are first broken into entries, one per audio cluster, on a list for the volume that holds the
// audio; a save or read pass then walks each list in cluster order. A cluster's block lies at its
// number times the block size, so saving and reading must use the same size. Save entries copy
// their levels from the cache when created, while read entries carry just a destination. A
// non-null volume slot in the store marks a list that a pass still has to handle.
QD6WaveHooks QD6::waveHooks;

namespace {

long long Idx(long long s, int round) { return WaveFormCache::SampleToIndex(s, round); }

}  // namespace

// Writes one block, first filling any gap between the file's end and the position with the no-data
// value. With a size of 1000 and a position of 4096, 3096 bytes are filled in pieces of 1024,
// 1024, 1024 and 24. The result is -1 on any failure, including a short write.
int WaveFileWriteBlock(FileBuffer* f, long long* size, unsigned long position,
                       unsigned char const* block, int length) {
  // A negative size means not yet known; the file is asked once and the caller's variable then
  // follows the writes.
  if (*size < 0) *size = f->FileSize();
  if (*size < 0) return -1;
  if (static_cast<unsigned long long>(*size) < position) {
    if (f->Seek(static_cast<unsigned long>(*size)) < 0) return -1;
    unsigned char fill[1024];
    std::memset(fill, WaveFormCache::kNoData, sizeof fill);
    unsigned long left = position - static_cast<unsigned long>(*size);
    while (left > 0) {
      int const n = static_cast<int>(std::min<unsigned long>(left, sizeof fill));
      int done = 0;
      if (f->Write(fill, n, &done) != 0 || done != n) return -1;
      left -= static_cast<unsigned long>(n);
    }
  }
  int done = 0;
  if (f->Seek(position) < 0 || f->Write(block, length, &done) != 0 || done != length) return -1;
  *size = std::max<long long>(*size, static_cast<long long>(position) + length);
  return 0;
}

// ---- entries ------------------------------------------------------------------------------------

void WaveEntry::Allocate(int samplesPerCluster, unsigned char fill) {
  // One byte more than the index of the cluster's length. SaveWaveEntries writes whole blocks, so
  // the buffer must never be smaller than one.
  int const b = static_cast<int>(Idx(samplesPerCluster, 0)) + 1;
  // 3-byte samples give fewer level bytes than the block holds: the rest of
  // the block stays no data rather than being read from past the buffer.
  bufferSize = std::max(b, WaveBlockBytes());
  DataBuf = new (std::nothrow) unsigned char[static_cast<size_t>(bufferSize)];
  if (DataBuf == nullptr) {
    // A failed allocation leaves an entry without a buffer, which SaveWaveEntries passes over.
    bufferSize = 0;
    return;
  }
  std::memset(DataBuf, fill, static_cast<size_t>(bufferSize));
}

WaveEntry::WaveEntry(int samplesPerCluster) { Allocate(samplesPerCluster, WaveFormCache::kNoData); }

// With fill zero no buffer is made, as for read entries, whose data goes elsewhere. Otherwise the
// block starts as no data and the levels are copied from the cache at once, so the cache must
// already be up to date.
WaveEntry::WaveEntry(int cluster, int track, int index, int offset, int count,
                     int samplesPerCluster, unsigned char fill, unsigned char fromClipboard)
    : track(track), index(index), offset(offset), count(count), cluster(cluster) {
  if (fill == 0) return;
  Allocate(samplesPerCluster, WaveFormCache::kNoData);
  if (DataBuf == nullptr) return;
  int const b = static_cast<int>(Idx(samplesPerCluster, 0)) + 1;
  // The copy is cut to the room behind the offset: with 65 bytes, offset 60 and count 65, 5 bytes
  // are copied.
  int const n = std::min(count, b - offset);
  if (n > 0 && offset >= 0)
    waveFormCache.GetWaveData(DataBuf + offset, track, index, n, fromClipboard);
}

WaveEntry::WaveEntry(int volume, FileID file, unsigned long clusterCount, int cluster,
                     unsigned long clusterIndex, int samplesPerCluster, unsigned char allocate,
                     unsigned char zero)
    : fileID(file),
      volume(volume),
      cluster(cluster),
      clusterCount(clusterCount),
      clusterIndex(clusterIndex) {
  if (allocate != 0) Allocate(samplesPerCluster, zero != 0 ? 0 : WaveFormCache::kNoData);
}

WaveEntry::~WaveEntry() { delete[] DataBuf; }

// Ascending cluster order makes the passes move forward through the overview file.
int WaveEntry::waveEntryCmp(WaveEntry* a, WaveEntry* b) { return a->cluster - b->cluster; }

QD6WaveStore::~QD6WaveStore() {
  // On these lists empty() removes the items; it is not the query of the standard containers.
  for (auto& list : entries) list.empty();
  regions.empty();
  clusters.empty();
}

// The store is created on first use, so callers always get a valid reference.
QD6WaveStore& QD6::WaveStore() {
  if (waveStore == nullptr) waveStore = new QD6WaveStore;
  return *waveStore;
}

namespace {

// The common walk of the save and read entries of one region.
int AddWaveEntries(QD6WaveStore& store, WaveSpan const& R, int track, int fill, int fromClipboard,
                   bool reading) {
  AudioFile* const F = R.file;
  if (F == nullptr) {
    Printf(reading ? "AddReadWaveEntry: No AudioFile - Project has errors??"
                   : "AddSaveWaveEntry: No AudioFile - Project has errors??");
    return -1;
  }
  unsigned long c = F->FirstAudioCluster();
  FileVolume* const V = F->Volume();
  if (V == nullptr) return -1;
  long long const spc = static_cast<long long>(V->SamplesPerCluster());
  if (spc <= 0) return -1;
  int const v = V->VolumeID();
  if (v < 0 || v >= QD6WaveStore::kVolumes) return -1;
  // Marks the volume as in use. The save and read passes and ResetWaveClusterLists pass over a
  // list whose slot is null.
  store.volumes[v] = V;
  long long const fo = R.fileOffset.Sample();
  long long const len = R.length.Sample();
  // The region begins in the file's cluster k0, r samples in. With 1000 samples per cluster and a
  // file offset of 2500, k0 is 2 and r is 500.
  long long k0 = fo / spc;
  long long const r = fo % spc;
  long long const B = Idx(spc, 0) + 1;
  long long off = Idx(r, 1);
  long long S = R.start.Unbias().Sample();
  long long ind = Idx(S, 1);
  long long count = B;
  if (c == 0) return 0;
  // Counts the clusters from the file's start to the region's end, because the cluster chain can
  // be followed only from its first link. Offset 2500 and length 1000 give 2 + 2 = 4: clusters 0
  // and 1 are stepped over, 2 and 3 get entries.
  long long n = ((fo + len - 1) / spc - fo / spc + 1) + k0;
  long long L0 = 0;
  // The part before time zero has no place in the cache and is skipped. With S at -600, offset
  // 2500 and 1000 samples per cluster, zero falls on file sample 3100: k0 moves from 2 to 3 and S
  // becomes 400. After the first entry S is 400 + 1000 - 500 = 900, exactly where file sample 4000
  // belongs.
  if (S < 0) {
    L0 = S;
    ind = 0;
    off = WaveFormCache::SampleToIndexRoundModulo(fo - S, spc);
    long long const k1 = (fo - S) / spc;
    S += (k1 - k0) * spc;
    k0 = k1;
  } else {
    L0 = WaveFormCache::SampleOffset(S);
  }
  bool first = true;
  for (long long i = 0; n > 0; ++i, --n) {
    // An invalid cluster yields no entry and is not advanced from, so the loop just counts down
    // without following a broken chain.
    bool const valid = F->IsValidCluster(c) != 0;
    if (valid && i >= k0) {
      // The first entry may start inside its block. If it is also the last, the region's length
      // sets the count; a read otherwise takes the rest of the block. A save keeps the full count,
      // which the entry's constructor cuts to fit.
      if (first) count = n == 1 ? Idx(len + L0, 1) : reading ? B - off : count;
      WaveEntry* made = nullptr;
      if (count > 0) {
        made = new (std::nothrow)
            WaveEntry(static_cast<int>(c), track, static_cast<int>(ind), static_cast<int>(off),
                      static_cast<int>(count), static_cast<int>(spc),
                      static_cast<unsigned char>(reading ? 0 : fill),
                      static_cast<unsigned char>(fromClipboard));
        if (made != nullptr) store.entries[v].addToTail(made);
      }
      long long const ip = ind;
      S += spc;
      if (first) {
        // Later entries start on cluster edges, so the part before the region's start is taken off
        // once. From S = 10000 with r = 500 and 1000 samples per cluster, the next entry starts at
        // 10500.
        S -= r;
        off = 0;
        if (reading) count = B;
        first = false;
      }
      ind = Idx(S, 1);
      // Read entries tile the time line; the last one keeps its count.
      if (reading && made != nullptr && n != 1) made->ByteCount(static_cast<int>(ind - ip));
    }
    if (valid) c = F->NextCluster(c, 1);
  }
  return 0;
}

}  // namespace

bool WaveSpanOf(Region* region, WaveSpan* out) {
  return region != nullptr && QD6::waveHooks.span != nullptr && QD6::waveHooks.span(region, out);
}

// The span with its audio file: a region of the song binds no file object,
// so the engine opens the one its identifier names.
bool WaveFileSpanOf(Region* region, WaveSpan* out) {
  // A file opened here belongs to the span and must not be used after it is gone. True means the
  // span was filled in; its file may still be null, which AddWaveEntries answers with -1.
  if (!WaveSpanOf(region, out)) return false;
  if (out->file == nullptr && QD6::waveHooks.openFile != nullptr) {
    out->opened.reset(QD6::waveHooks.openFile(region));
    out->file = out->opened.get();
  }
  return true;
}

int QD6::AddSaveWaveEntry(WaveSpan const& region, int track, int fill, int, int fromClipboard) {
  return AddWaveEntries(WaveStore(), region, track, fill, fromClipboard, false);
}

int QD6::AddReadWaveEntry(WaveSpan const& region, int track, int fill, int, int fromClipboard) {
  return AddWaveEntries(WaveStore(), region, track, fill, fromClipboard, true);
}

int QD6::AddSaveWaveEntry(Region* region, int track, int fill, int unused, int fromClipboard) {
  WaveSpan s;
  // Discards whatever a failed lookup may have left in the span before the common walk sees it.
  if (!WaveFileSpanOf(region, &s)) s = WaveSpan();
  return AddSaveWaveEntry(s, track, fill, unused, fromClipboard);
}

int QD6::AddReadWaveEntry(Region* region, int track, int fill, int unused, int fromClipboard) {
  WaveSpan s;
  if (!WaveFileSpanOf(region, &s)) s = WaveSpan();
  return AddReadWaveEntry(s, track, fill, unused, fromClipboard);
}

// ---- passes -------------------------------------------------------------------------------------

int QD6::SaveWaveEntries(int bufferFirst) {
  if (bufferFirst != 0) BufferWaveClusterData(0);
  QD6WaveStore& store = WaveStore();
  int const W = WaveBlockBytes();
  for (int v = 0; v < QD6WaveStore::kVolumes; ++v) {
    FileVolume* const volume = store.volumes[v];
    // Volumes without entries are not opened at all.
    if (volume == nullptr) continue;
    CDList<WaveEntry>& list = store.entries[v];
    list.sort(&WaveEntry::waveEntryCmp);
    char path[32];
    WaveFileName(this, v, path, sizeof path);
    FileBuffer* f = nullptr;
    int const status = volume->FileOpen(&f, path, 1, false, false);
    if (status != 0 || f == nullptr) {
      // The entries wait for the next pass or a reset.
      Printf("Open %d:%s failed with err %d", v, path, status);
      continue;
    }
    f->TruncateFlag(0);
    // Makes WaveFileWriteBlock ask for the file size at the first write.
    long long size = -1;
    for (WaveEntry* e = list.peekHead(); e != nullptr; e = list.next(e)) {
      unsigned long const at =
          static_cast<unsigned long>(e->cluster) * static_cast<unsigned long>(W);
      // A full block is written, so an entry with no buffer or a shorter one must be skipped.
      if (e->DataBuf == nullptr || e->bufferSize < W) continue;
      if (WaveFileWriteBlock(f, &size, at, e->DataBuf, W) != 0) {
        Printf("SaveWaveEntries write failed");
        break;
      }
    }
    // The list is cleared even after a failed write, so entries not yet written are lost; a failed
    // open, by contrast, keeps them.
    list.empty();
    if (volume->FileClose(f) != 0) delete f;
    store.volumes[v] = nullptr;
  }
  return 0;
}

// Shared read pass in which the callback picks the destination of each entry, or skips it by
// returning null. A read failure ends the work on that volume, and the others still follow. If a
// file cannot be opened, its entries stay queued.
void ReadWaveEntryPass(QD6* engine, std::function<unsigned char*(WaveEntry&)> const& into,
                       char const* failure) {
  QD6WaveStore& store = engine->WaveStore();
  int const w = WaveBlockBytes();
  for (int v = 0; v < QD6WaveStore::kVolumes; ++v) {
    FileVolume* const volume = store.volumes[v];
    if (volume == nullptr) continue;
    char path[32];
    WaveFileName(engine, v, path, sizeof path);
    FileBuffer* f = nullptr;
    if (volume->FileOpen(&f, path, 0, false, false) != 0 || f == nullptr) continue;
    CDList<WaveEntry>& list = store.entries[v];
    list.sort(&WaveEntry::waveEntryCmp);
    long long const size = f->FileSize();
    for (WaveEntry* e = list.peekHead(); e != nullptr; e = list.next(e)) {
      unsigned long const at =
          static_cast<unsigned long>(e->cluster) * static_cast<unsigned long>(w) +
          static_cast<unsigned long>(e->offset);
      // Must come before the count is used, since the callback may reduce it.
      unsigned char* const to = into(*e);
      if (to == nullptr) continue;
      // A block past the file's end was never written: no data.
      if (static_cast<long long>(at) >= size) {
        std::memset(to, WaveFormCache::kNoData, static_cast<size_t>(e->count));
        continue;
      }
      int got = 0;
      if (f->Seek(at) < 0 || f->Read(to, e->count, &got) != 0) {
        Printf("%s", failure);
        break;
      }
      // A short read is completed with no data: with 40 of 64 bytes read, bytes 40 to 63 are
      // filled.
      if (got >= 0 && got < e->count)
        std::memset(to + got, WaveFormCache::kNoData, static_cast<size_t>(e->count - got));
    }
    list.empty();
    if (volume->FileClose(f) != 0) delete f;
    store.volumes[v] = nullptr;
  }
}

int QD6::ReadWaveEntries() {
  int const w = WaveBlockBytes();
  ReadWaveEntryPass(
      this,
      [w](WaveEntry& e) -> unsigned char* {
        // No entry reads more than one block, even if its cluster gave a larger count.
        e.count = std::min(e.count, w);
        // Entries that do not fit the track's cache are skipped, which keeps the read from running
        // past its end.
        if (e.index < 0 || e.count <= 0 || e.index + e.count >= waveFormCache.TrackSize(e.track))
          return nullptr;
        return waveFormCache.TrackWaveData(e.track, e.index);
      },
      "ReadWaveEntries failed");
  // Runs after the whole pass, since the check needs the levels from every volume in place.
  for (int t = 0; t < kWaveTracks; ++t) CheckWaveIntegrity(t);
  return 0;
}

// Joins touching regions into runs and checks each run as a whole, so a seam between two regions
// is not taken for an edge. The list must be in time order, because the first and last usable
// regions set the audible limits.
void QD6::CheckWaveIntegrity(int track) {
  ::RegionList* const list = RegionList(track);
  if (list == nullptr || waveHooks.listCount == nullptr || waveHooks.listRegion == nullptr ||
      waveHooks.span == nullptr)
    return;
  int const n = waveHooks.listCount(list);
  SampleNumber start(0), end(0), listStart(0), listEnd(0);
  bool open = false, any = false;
  for (int i = 0; i < n; ++i) {
    WaveSpan s;
    if (!WaveSpanOf(waveHooks.listRegion(list, i), &s)) continue;
    if (!any) listStart = s.start;
    listEnd = s.End();
    any = true;
    if (!open) {
      start = s.start;
      end = s.End();
      // End() is the last sample itself, so the next region touches when it starts one later.
      // Regions 0 to 999 and 1000 to 1999 form one run; a region starting at 2500 closes it and
      // opens another.
      open = true;
    } else if (s.start.Sample() == end.Sample() + 1) {
      end = s.End();
    } else {
      waveFormCache.CheckIntegrity(track, start, end);
      start = s.start;
      end = s.End();
    }
  }
  // The final run has no following region to close it, so it is checked here.
  if (open && end.Sample() > start.Sample()) waveFormCache.CheckIntegrity(track, start, end);
  if (any) {
    waveFormCache.ResetLastAudibleIndex(track, listEnd);
    waveFormCache.ResetFirstAudibleIndex(track, listStart);
  }
}

// Clears the track's cache and queues its read entries; the levels arrive with the next
// ReadWaveEntries.
int QD6::GetWaveData(int track) {
  if (track < 0 || track >= kWaveTracks) return -1;
  waveFormCache.Reset(track);
  ::RegionList* const list = RegionList(track);
  if (list != nullptr && waveHooks.listCount != nullptr && waveHooks.listRegion != nullptr) {
    int const n = waveHooks.listCount(list);
    for (int i = 0; i < n; ++i) {
      Region* const r = waveHooks.listRegion(list, i);
      if (r != nullptr) AddReadWaveEntry(r, track, 0, 0, 0);
    }
  }
  return 0;
}

// Does the same for a list given by the caller. The audible limits are set here from that list,
// whereas CheckWaveIntegrity goes by the engine's own list for the track.
int QD6::BulkWaveEntries(int track, ::RegionList* list) {
  if (track < 0 || track >= kWaveTracks) return -1;
  waveFormCache.Reset(track);
  if (list == nullptr || waveHooks.listCount == nullptr || waveHooks.listRegion == nullptr)
    return 0;
  int const n = waveHooks.listCount(list);
  for (int i = 0; i < n; ++i) {
    Region* const r = waveHooks.listRegion(list, i);
    if (r != nullptr) AddReadWaveEntry(r, track, 0, 0, 0);
  }
  WaveSpan first, last;
  if (n > 0 && WaveSpanOf(waveHooks.listRegion(list, 0), &first) &&
      WaveSpanOf(waveHooks.listRegion(list, n - 1), &last)) {
    SampleNumber end = last.start;
    end += last.length.Sample();
    waveFormCache.ResetLastAudibleIndex(track, end);
    waveFormCache.ResetFirstAudibleIndex(track, first.start);
  }
  return 0;
}

int QD6::GetWaveData() {
  // All tracks are queued before the single read pass, so each overview file is opened once rather
  // than once per track.
  for (int t = 0; t < kWaveTracks; ++t) GetWaveData(t);
  return ReadWaveEntries();
}

void QD6::AddNewWaveRegion(WaveSpan const& region, int track, int flag) {
  // With the cache inactive there are no levels to save, so the region is not noted.
  if (!waveFormCache.Active()) return;
  WaveRegion* const r = new (std::nothrow) WaveRegion(region, track, flag);
  if (r != nullptr) WaveStore().regions.addToTail(r);
}

void QD6::AddNewWaveRegion(Region* region, int track, int flag) {
  if (!waveFormCache.Active()) return;
  WaveSpan s;
  if (WaveFileSpanOf(region, &s)) AddNewWaveRegion(s, track, flag);
}

void QD6::GenerateWaveEntries() {
  if (!waveFormCache.Active()) return;
  // While a stream is open the regions stay queued, and a later call handles them all.
  if (OpenRecordStreams() != 0) return;  // the last stream to close does it
  QD6WaveStore& store = WaveStore();
  for (WaveRegion* r = store.regions.peekHead(); r != nullptr; r = store.regions.next(r)) {
    // The level polls may have come late on a loaded host, the last one
    // well before the take ended: the saved overview still covers it all.
    WaveSpan const& span = r->TheRegion();
    // The cache must be filled before the save entry is made, because the entry copies the levels
    // as it is created. Nothing reaches the disk until SaveWaveEntries runs.
    if (span.length.Sample() > 0)
      waveFormCache.FillRecordedSpan(r->Track(), span.start, span.End());
    AddSaveWaveEntry(span, r->Track(), 1, 0, 0);
  }
  store.regions.empty();
  if (!MORVU_recordDebug.IsZero())
    Printf("Open streams %d -- Generating Wave Entries", OpenRecordStreams());
}

// Discards entries not yet saved or read, including those kept after a failed open. Regions
// waiting for GenerateWaveEntries are left alone.
void QD6::ResetWaveClusterLists() {
  QD6WaveStore& store = WaveStore();
  for (int v = 0; v < QD6WaveStore::kVolumes; ++v) {
    if (store.volumes[v] == nullptr) continue;
    Printf("Resetting clusters list %d", store.entries[v].numberOfItems());
    store.entries[v].empty();
    store.volumes[v] = nullptr;
  }
  store.clusters.empty();
}

void QD6::AddNewWaveCluster(int id) {
  WaveClusterID* const c = new (std::nothrow) WaveClusterID(static_cast<unsigned long>(id));
  if (c != nullptr) WaveStore().clusters.addToTail(c);
}

void QD6::PrintWaveEntries() {
  QD6WaveStore& store = WaveStore();
  for (int v = 0; v < QD6WaveStore::kVolumes; ++v) {
    if (store.volumes[v] == nullptr) continue;
    for (WaveEntry* e = store.entries[v].peekHead(); e != nullptr; e = store.entries[v].next(e))
      Printf("ID %d Off %d Ind %d Cnt %d Buf %d", e->cluster, e->offset, e->index, e->count,
             static_cast<int>(reinterpret_cast<intptr_t>(e->DataBuf)));
  }
  // Totals cover every volume, including those without a slot in use, whose entries are not listed
  // above.
  for (int v = 0; v < QD6WaveStore::kVolumes; ++v)
    Printf("Total entries %d for volume %d", store.entries[v].numberOfItems(), v);
}
