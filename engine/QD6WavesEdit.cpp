// The overview store's work for edits: clusters that edits rendered, the
// edit clipboard's own overview, and the overview of flattened files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "RTXDebug.h"
#include "engine/QD6.h"
#include "engine/QD6Waves.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileVolume.h"
#include "engine/WaveFormCache.h"
#include "engine/EngineShared.h"

namespace {

// Zero for a null list and when no hook is installed, so loops over the entries don't run and At
// isn't asked for any.
int Count(RegionList* list) {
  return list != nullptr && QD6::waveHooks.listCount != nullptr ? QD6::waveHooks.listCount(list)
                                                                : 0;
}

// Can be null even for an index below Count, because null entries are counted; loops that use the
// region directly test for that.
Region* At(RegionList* list, int i) {
  return QD6::waveHooks.listRegion != nullptr ? QD6::waveHooks.listRegion(list, i) : nullptr;
}

RegionList* ClipList(int track) {
  return QD6::waveHooks.clipboardList != nullptr ? QD6::waveHooks.clipboardList(track) : nullptr;
}

// Whether a region's file holds the queued cluster id within the
// region's clusters, walking from the file's first audio cluster.
bool Holds(WaveSpan const& r, unsigned long id) {
  AudioFile* const f = r.file;
  if (f == nullptr || f->Volume() == nullptr) return false;
  // The top four bits of an id are the volume number and the low 28 bits the cluster: 0x30000123
  // is cluster 0x123 of volume 3.
  if (static_cast<unsigned long>(f->Volume()->VolumeID()) != ((id >> 28) & 0xF)) return false;
  long long const spc = static_cast<long long>(f->Volume()->SamplesPerCluster());
  if (spc <= 0) return false;
  // The range below ends at the region's last sample, not the one after it. With 32768 samples per
  // cluster, offset 40000 and length 25536, the last sample is 65535, so first and last are both
  // 1; without the -1 the region would claim cluster 2 too.
  long long const fo = r.fileOffset.Sample();
  // The region's first and last clusters of the file.
  long long const first = fo / spc, last = (fo + r.length.Sample() - 1) / spc;
  unsigned long const want = id & 0x0FFFFFFF;
  unsigned long c = f->FirstAudioCluster();
  // Clusters are reached by following the file's chain, so the walk starts at its head even when
  // the region begins later; i is the position in the chain. A zero or invalid cluster ends it
  // early.
  for (long long i = 0; i <= last && c != 0 && f->IsValidCluster(c) != 0; ++i) {
    if (i >= first && c == want) return true;
    c = f->NextCluster(c, 1);
  }
  return false;
}

// The spans of a list's regions with their audio files, each file opened
// once for all the queued ids.
std::vector<WaveSpan> FileSpans(RegionList* list) {
  std::vector<WaveSpan> out;
  int const n = Count(list);
  for (int i = 0; i < n; ++i) {
    WaveSpan s;
    // The span is moved with its shared hold on the opened file, so the file stays open as long as
    // the vector lives. Regions without a file are left out.
    if (WaveFileSpanOf(At(list, i), &s) && s.file != nullptr) out.push_back(std::move(s));
  }
  return out;
}

// The first span that holds the id, in out.
bool FindIn(std::vector<WaveSpan> const& spans, unsigned long id, WaveSpan* out) {
  for (WaveSpan const& s : spans)
    if (Holds(s, id)) {
      *out = s;
      return true;
    }
  return false;
}

// Sizes a track's waveform clipboard for a list: room for the list, 20
// seconds and one block more, all no data.
void SizeClipboard(int track, RegionList* list) {
  long long const w = WaveBlockBytes();
  // Taken from the list's first region alone. If that has no file or volume, spc stays 0 and the
  // list's own length adds nothing to the size.
  long long spc = 0;
  WaveSpan first;
  if (Count(list) > 0 && WaveFileSpanOf(At(list, 0), &first) && first.file != nullptr &&
      first.file->Volume() != nullptr)
    spc = static_cast<long long>(first.file->Volume()->SamplesPerCluster());
  long long const length =
      QD6::waveHooks.listLength != nullptr ? QD6::waveHooks.listLength(list) : 0;
  int const rate = QD6::waveHooks.sampleRate != nullptr ? QD6::waveHooks.sampleRate() : 48000;
  // The division drops a part cluster, which the spare room must take. With w at 65, 100000
  // samples and 32768 per cluster give 3 blocks, 195 bytes, before the 20 seconds and the last 65
  // are added.
  long long const size = (length > 0 && spc > 0 ? length / spc * w : 0) +
                         WaveFormCache::SampleToIndex(static_cast<long long>(rate) * 20, 0) + w;
  CByteArray& clip = waveFormCache.WaveClipboard(track);
  clip.SetSize(static_cast<int>(size));
  if (size > 0) std::memset(clip.DataBuf(), WaveFormCache::kNoData, static_cast<size_t>(size));
}

}  // namespace

// Turns the queued cluster ids into save entries without writing them out here. With reverseClip
// set the ids are only counted for the log, and every clipboard region is queued instead.
int QD6::BufferWaveClusterData(int reverseClip) {
  QD6WaveStore& store = WaveStore();
  if (reverseClip != 0) {
    Printf("Reversing a clip cluster IDs %d", store.clusters.numberOfItems());
    for (int t = 0; t < kWaveTracks; ++t) {
      ::RegionList* const list = ClipList(t);
      int const n = Count(list);
      for (int i = 0; i < n; ++i)
        if (Region* r = At(list, i)) AddSaveWaveEntry(r, t, 1, 0, 1);
    }
  } else if (!store.clusters.isEmpty()) {
    // Built once before the ids are walked, since making the spans can open a file for each
    // region.
    std::vector<std::vector<WaveSpan>> song(kWaveTracks), clip(kWaveTracks);
    for (int t = 0; t < kWaveTracks; ++t) {
      song[size_t(t)] = FileSpans(RegionList(t));
      clip[size_t(t)] = FileSpans(ClipList(t));
    }
    for (WaveClusterID* id = store.clusters.peekHead(); id != nullptr;
         id = store.clusters.next(id)) {
      if (id->Saved() != 0) continue;
      WaveSpan s;
      bool done = false;
      // The song is searched before the clipboard and the first track that matches wins, so an id
      // yields at most one call, even if several regions share the cluster.
      for (int t = 0; t < kWaveTracks && !done; ++t)
        if (FindIn(song[size_t(t)], id->ID(), &s)) {
          AddSaveWaveEntry(s, t, 1, 0, 0);
          done = true;
        }
      for (int t = 0; t < kWaveTracks && !done; ++t)
        if (FindIn(clip[size_t(t)], id->ID(), &s)) {
          AddSaveWaveEntry(s, t, 1, 0, 1);
          done = true;
        }
      if (done) id->Saved(1);
    }
  }
  // Ids that no region holds are dropped here along with the matched ones.
  store.clusters.empty();
  return 0;
}

// Does the matching for a single track and also writes the entries out. Ids the track doesn't hold
// are discarded at the end, not kept for another track.
int QD6::SaveTrackWaveClusterData(int track) {
  QD6WaveStore& store = WaveStore();
  int n = 0;
  WaveClusterID* id = store.clusters.peekHead();
  std::vector<WaveSpan> const song =
      id != nullptr ? FileSpans(RegionList(track)) : std::vector<WaveSpan>();
  std::vector<WaveSpan> const clip =
      id != nullptr ? FileSpans(ClipList(track)) : std::vector<WaveSpan>();
  while (id != nullptr) {
    // Fetched first, because id may be deleted before the loop moves on.
    WaveClusterID* const next = store.clusters.next(id);
    WaveSpan s;
    // -1 means not found, 0 found in the song, 1 found in the clipboard; the last two are passed
    // on as they are.
    int fromClipboard = -1;
    if (FindIn(song, id->ID(), &s))
      fromClipboard = 0;
    else if (FindIn(clip, id->ID(), &s))
      fromClipboard = 1;
    if (fromClipboard >= 0) {
      AddSaveWaveEntry(s, track, 1, 0, fromClipboard);
      delete store.clusters.remove(id);
      ++n;
    }
    // At most 256 clusters' blocks wait in memory.
    if (n >= 256) {
      SaveWaveEntries(0);
      n = 0;
    }
    id = next;
  }
  // Writes what is left since the last full batch of 256.
  SaveWaveEntries(0);
  store.clusters.empty();
  return 0;
}

namespace {

// The read pass into the waveform clipboards: every entry into its own
// track's clipboard, or all into one track's with into >= 0.
int ReadIntoClipboards(QD6* engine, int into, char const* failure) {
  ReadWaveEntryPass(
      engine,
      [into](WaveEntry& e) -> unsigned char* {
        CByteArray& clip = waveFormCache.WaveClipboard(into >= 0 ? into : e.track);
        // The end must stay below the size, not just reach it: in a clipboard of 1000 bytes a
        // 65-byte entry fits at index 934 but is refused at 935.
        if (e.index < 0 || e.count <= 0 || e.index + e.count >= clip.GetSize()) return nullptr;
        return clip.DataBuf() + e.index;
      },
      failure);
  return 0;
}

}  // namespace

int QD6::GetClipBoardWaveData() {
  if (!waveFormCache.Active()) return 0;
  for (int t = 0; t < kWaveTracks; ++t) {
    ::RegionList* const list = ClipList(t);
    if (list == nullptr) continue;
    int const n = Count(list);
    for (int i = 0; i < n; ++i)
      if (Region* r = At(list, i)) AddReadWaveEntry(r, t, 0, 0, 0);
    // Sizing wipes the clipboard and may move its buffer, so it has to come before the read pass
    // that fills it.
    SizeClipboard(t, list);
  }
  return ReadClipBoardWaveEntries();
}

int QD6::ReadClipBoardWaveEntries() {
  return ReadIntoClipboards(this, -1, "ReadClipboardWaveEntries failed");
}

// Entries are queued under track 0, whatever the target; the track given to the read pass decides
// where the bytes land.
int QD6::GetWaveData(::RegionList* list, int track) {
  if (list == nullptr || track < 0 || track >= kWaveTracks) return 0;
  int const n = Count(list);
  for (int i = 0; i < n; ++i)
    if (Region* r = At(list, i)) AddReadWaveEntry(r, 0, 0, 0, 0);
  SizeClipboard(track, list);
  return ReadIntoClipboards(this, track, "GetWaveData read failed");
}

// Rewrites blocks in place, each read from and written to its own cluster's position. For clusters
// with audio, no-data bytes become zero, except ahead of the front offset; the source file only
// tells audio from silence.
int QD6::SaveFlattenedWaveEntries(WaveFlattenBlock const* blocks, int count, FileVolume* volume,
                                  int frontOffset) {
  if (!waveFormCache.Active()) return 0;
  if (volume == nullptr) return -1;
  int const w = WaveBlockBytes();
  char path[32];
  WaveFileName(this, volume->VolumeID(), path, sizeof path);
  FileBuffer* in = nullptr;
  FileBuffer* out = nullptr;
  // Without both handles nothing is written: a half-read block would turn
  // real overview bytes into silence.
  int status = volume->FileOpen(&in, path, 0, false, false);
  if (status != 0 || in == nullptr) return status != 0 ? status : -1;
  long long const size = in->FileSize();
  status = volume->FileOpen(&out, path, 1, false, false);
  if (status != 0 || out == nullptr) {
    if (volume->FileClose(in) != 0) delete in;
    return status != 0 ? status : -1;
  }
  out->TruncateFlag(0);
  long long outSize = -1;
  std::vector<unsigned char> block(static_cast<size_t>(w));
  // Keeps the loops and fills below inside the block: with w at 65, an offset of 80 becomes 65 and
  // -3 becomes 0.
  int const front = std::clamp(frontOffset, 0, w);
  for (int k = 0; k < count; ++k) {
    WaveFlattenBlock const& b = blocks[k];
    if (b.kind <= 0) continue;
    unsigned long const at = b.cluster * static_cast<unsigned long>(w);
    if (b.sourceFile != 0) {
      // Whatever the read doesn't supply, past the file's end or after a short read, stays no data
      // and is then turned into zero below.
      std::fill(block.begin(), block.end(), WaveFormCache::kNoData);
      int got = 0;
      if (static_cast<long long>(at) < size && in->Seek(at) >= 0) in->Read(block.data(), w, &got);
      int from = 0;
      if (b.kind == 2) {
        Printf("Processing  front cluster for offset %d fileID %d", frontOffset,
               static_cast<int>(b.sourceFile));
        // Bytes before the offset keep what was read, no data included.
        from = front;
      }
      for (int i = from; i < w; ++i)
        if (block[i] == WaveFormCache::kNoData) block[i] = 0;
    } else {
      std::fill(block.begin(), block.end(), 0);
      if (frontOffset != 0 && b.kind == 2) {
        Printf("Processing silent front cluster for offset %d  fileID %d", frontOffset,
               static_cast<int>(b.sourceFile));
        std::fill(block.begin(), block.begin() + front, WaveFormCache::kNoData);
      }
    }
    if (WaveFileWriteBlock(out, &outSize, at, block.data(), w) != 0) {
      Printf("SaveWaveEntries write failed");
      break;
    }
  }
  if (volume->FileClose(in) != 0) delete in;
  int const closed = volume->FileClose(out);
  if (closed != 0) delete out;
  return closed;
}

// Counts the no-data bytes that lead the block of the file's first audio cluster, wherever the
// region itself starts. A silent front cluster flattened with offset 10 gives 10. Zero also stands
// for a file that can't be opened or read.
int QD6::GetFirstRegionFillOffset(Region* region) {
  WaveSpan s;
  if (!WaveFileSpanOf(region, &s) || s.file == nullptr || s.file->Volume() == nullptr) return 0;
  FileVolume* const volume = s.file->Volume();
  int const w = WaveBlockBytes();
  char path[32];
  WaveFileName(this, volume->VolumeID(), path, sizeof path);
  FileBuffer* f = nullptr;
  if (volume->FileOpen(&f, path, 0, false, false) != 0 || f == nullptr) return 0;
  std::vector<unsigned char> block(static_cast<size_t>(w), 0);
  int got = 0, fill = 0;
  // Bounded by the bytes really read, so the zeros the block started with are never examined.
  if (f->Seek(s.file->FirstAudioCluster() * static_cast<unsigned long>(w)) >= 0 &&
      f->Read(block.data(), w, &got) == 0)
    while (fill < got && block[fill] == WaveFormCache::kNoData) ++fill;
  if (volume->FileClose(f) != 0) delete f;
  return fill;
}

// Returns 1 if the cached overview of the region's cluster k, counted from 0 at the region's
// start, has a no-data byte. It looks at the cache, not the overview file, and gives 0 when it
// can't check.
int QD6::CheckClusterForFFs(Region* region, int track, unsigned long, unsigned long k) {
  if (!waveFormCache.Active()) return 0;
  WaveSpan s;
  if (!WaveFileSpanOf(region, &s) || s.file == nullptr || s.file->Volume() == nullptr) return 0;
  long long const spc = static_cast<long long>(s.file->Volume()->SamplesPerCluster());
  int const b = static_cast<int>(WaveFormCache::SampleToIndex(spc, 0)) + 1;
  std::vector<unsigned char> bytes(static_cast<size_t>(b));
  // The span's start is biased, so the bias comes off before it is used as a track position. An
  // unbiased start of 1000 with k 2 and 32768 samples per cluster looks up sample 66536.
  long long const index =
      WaveFormCache::SampleToIndex(s.start.Unbias().Sample() + static_cast<long long>(k) * spc, 1);
  waveFormCache.GetWaveData(bytes.data(), track, static_cast<int>(index), b, 0);
  return std::find(bytes.begin(), bytes.end(), WaveFormCache::kNoData) != bytes.end() ? 1 : 0;
}
