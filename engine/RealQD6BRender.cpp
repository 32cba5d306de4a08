// Reverse and gain edits rendered by the DSP boards: each source region is
// described cluster by cluster, one new cluster is taken per source
// cluster, and the boards write the rendered audio into the new clusters.
// Nothing of the audio passes through the host.
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "Playlist.h"
#include "RTXDebug.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileSystem.h"
#include "engine/WaveFormCache.h"

RealQD6B::RenderHooks RealQD6B::renderHooks;

namespace {

constexpr double kFractionOne = 8388607.0;  // a 24-bit fraction of one sixteenth

unsigned long GainWord(double gain) {
  double const word = gain / 16.0 * kFractionOne;
  if (word > kFractionOne) Printf("ASSERTION FAILED: gainFraction <= 0x7FFFFF");
  return static_cast<unsigned long>(static_cast<long long>(word)) & 0xFFFFFF;
}

// One region's walk: the entries and new clusters of the current batch.
struct Batch {
  explicit Batch(int size)
      : entries(static_cast<size_t>(size)), clusters(static_cast<size_t>(size)) {}
  std::vector<Playlist> entries;
  std::vector<ClusterID> clusters;
  int count = 0;
};

// One source region's walk: its new file, its source file, and the batch
// of entries (a stretch of one source cluster each) with their new clusters.
class RegionWalk {
 public:
  explicit RegionWalk(int batchSize) : batch(batchSize) {}
  ~RegionWalk() {
    delete source;
    delete dest;
  }
  // The new file (with its header's length and start) and the source's
  // cluster of the region's first sample; false when either is missing.
  bool Open(RealQD6B& engine, int track, RealQD6B::RenderRegion const& r, int bytesPerSample) {
    spc = r.samplesPerCluster > 0 ? r.samplesPerCluster
                                  : static_cast<long>(FileSystem::SamplesPerCluster(
                                        static_cast<unsigned>(FileSystem::ByteRatio())));
    dest = engine.GetNewFile(&newID, track, FileSystem::Samples2Bytes(r.length), 0, 0);
    source = dest != nullptr ? engine.GetFile(r.file) : nullptr;
    if (dest == nullptr || source == nullptr) return false;
    engine.UpdateFileInfo(dest, static_cast<unsigned long>(r.length.Sample() * bytesPerSample), 0,
                          r.start, track, 0, 0, 0);
    long long const o = r.offset.Sample();
    block = (o % spc) / 16;
    blocks = r.length.Sample() / 16;
    cluster = source->NextCluster(source->FirstAudioCluster(), static_cast<unsigned long>(o / spc));
    return true;
  }
  bool More() const { return cluster != 0; }
  // The next entry, from its in to its out sample in whole blocks of 16;
  // true for the region's last.
  bool Next(long long* in, long long* out) {
    *in = block * 16;
    bool last = false;
    if (spc / 16 < block + blocks) {
      *out = spc;
      blocks -= spc / 16 - block;
      block = 0;
    } else {
      *out = (block + blocks) * 16;
      last = true;
    }
    batch.entries[static_cast<size_t>(batch.count)] =
        Playlist(source->RawAudioCluster(cluster), static_cast<unsigned long>(*in),
                 static_cast<unsigned long>(*out));
    return last;
  }
  // A new cluster of that many samples for the entry; false when none.
  bool Take(long long samples, int* flags, bool last) {
    unsigned long c = 0;
    int const rc = dest->AddCluster(&c, FileSystem::Samples2Bytes(SampleNumber(samples)), flags);
    if (rc != 0 || c == 0) return false;
    batch.clusters[static_cast<size_t>(batch.count)] = ClusterID(c);
    ++batch.count;
    cluster = last ? 0 : source->NextCluster(cluster, 1);
    return true;
  }

  FileID newID;
  AudioFile* dest = nullptr;
  AudioFile* source = nullptr;
  Batch batch;
  long spc = 0;
  long long block = 0;   // of the next entry's first sample
  long long blocks = 0;  // left to walk
  unsigned long cluster = 0;
};

// Each region of `from` with its walk open, handed to body(r, w); a new
// file that cannot be made ends the edit ("<what>: Can't create file").
// Nothing is walked unless the controller has hooked in its region lists.
template <class Body>
void EachRegionWalk(RealQD6B& engine, int track, ::RegionList* from, ::RegionList* to,
                    int batchSize, char const* what, Body&& body) {
  RealQD6B::RenderHooks const& h = RealQD6B::renderHooks;
  if (from == nullptr || to == nullptr || h.count == nullptr || h.region == nullptr ||
      h.add == nullptr)
    return;
  int const bytesPerSample = RealQD6B::fileHooks.bytesPerSample != nullptr
                                 ? RealQD6B::fileHooks.bytesPerSample()
                                 : FileSystem::ByteRatio();
  int const n = h.count(from);
  for (int i = 0; i < n; ++i) {
    RealQD6B::RenderRegion r;
    if (!h.region(from, i, &r)) continue;
    RegionWalk w(batchSize);
    if (!w.Open(engine, track, r, bytesPerSample)) {
      Printf("%s: Can't create file", what);
      break;
    }
    body(r, w);
  }
}

}  // namespace

int RealQD6B::ReverseAudio(int track, ::RegionList* from, ::RegionList* to) {
  RenderHooks const& h = renderHooks;
  int const batchSize = Storage::MaxClusters() / 2;
  long long const clipLength = h.clipboardLength != nullptr ? h.clipboardLength() : 0;
  EachRegionWalk(
      *this, track, from, to, batchSize, "REVERSE", [&](RenderRegion const& r, RegionWalk& w) {
        long long tail = 0;
        auto render = [&] {
          if (w.batch.count == 0) return;
          PrintError(theStorage != nullptr
                         ? theStorage->ReverseAudio(w.batch.entries.data(), w.batch.clusters.data(),
                                                    w.batch.count, static_cast<int>(w.spc))
                         : 0,
                     "Storage ReverseAudio");
          w.batch.count = 0;
        };
        while (w.More()) {
          long long in = 0, out = 0;
          bool const last = w.Next(&in, &out);
          long long samples = out - in;
          if (last) {
            // The last destination cluster fills from its start; the rest is
            // the new region's offset.
            tail = w.spc - out;
            samples += tail;
          }
          int flags = RFATFile::kAtHead;  // the reversed audio runs back to front
          if (!w.Take(samples, &flags, last)) {
            Printf("REVERSE: Can't find free clusters");
            break;
          }
          if (w.batch.count == batchSize) render();
        }
        render();
        RenderRegion made;
        made.length = r.length;
        made.offset = SampleNumber(tail);
        made.file = w.newID;
        made.start =
            SampleNumber(clipLength - r.start.Unbias().Sample() - r.length.Sample()).Bias();
        h.add(to, made, 1);
      });
  return 0;
}

int RealQD6B::GainChange(int track, ::RegionList* from, ::RegionList* to, double beginGainDb,
                         double endGainDb) {
  RenderHooks const& h = renderHooks;
  if (from == nullptr || to == nullptr || h.count == nullptr || h.region == nullptr ||
      h.add == nullptr)
    return 0;
  int const batchSize = Storage::MaxClusters();
  long long S = 0, N = 0;
  if (h.selection != nullptr) h.selection(&S, &N);
  double const g0 = std::pow(10.0, beginGainDb / 20.0);
  double const g1 = std::pow(10.0, endGainDb / 20.0);
  unsigned long gainFraction = GainWord(g0);
  unsigned long const gainMultiplier = 0;
  unsigned long fadeFraction = 0, fadeFractionEx = 0;
  double slope = 0.0;
  if (g0 != g1 && N > 0) {
    slope = (g1 - g0) / static_cast<double>(N);
    double u = slope / 16.0 * kFractionOne;
    if (slope < 0) u += 16777216.0;
    fadeFraction = static_cast<unsigned long>(static_cast<long long>(u));
    fadeFractionEx = static_cast<unsigned long>(
        static_cast<long long>((u - static_cast<double>(fadeFraction)) * 16777216.0));
  }
  Printf("GAIN/FADE: ");
  Printf("     nStart  = %d      Start of the selected area", static_cast<int>(S));
  Printf("     nLength = %d      Length of the selected area", static_cast<int>(N));
  Printf("     selectedBeginGain = %f", g0);
  Printf("     selectedEndGain   = %f", g1);
  Printf("     gainDifference    = %f", g1 - g0);
  Printf("     gainMultiplier = %d", static_cast<int>(gainMultiplier));
  Printf("     gainFraction   = %06x", static_cast<unsigned>(gainFraction));
  Printf("     fadeFraction   = %06x", static_cast<unsigned>(fadeFraction));
  Printf("     fadeFractionEx = %06x", static_cast<unsigned>(fadeFractionEx));

  EachRegionWalk(
      *this, track, from, to, batchSize, "GainChange", [&](RenderRegion const& r, RegionWalk& w) {
        long long leadIn = 0;
        long long cursor = r.start.Sample() - w.block * 16;  // the first entry's cluster start
        long long batchStart = cursor;
        int flags = RFATFile::kNewChain;
        auto render = [&](bool full) {
          Batch& batch = w.batch;
          if (batch.count == 0) return;
          if (waveFormCache.Active())
            for (int k = 0; k < batch.count; ++k)
              AddNewWaveCluster(
                  static_cast<int>(Logical(batch.clusters[static_cast<size_t>(k)]).ID()));
          unsigned long gf = gainFraction;
          if (slope != 0.0) {
            double const g = g0 + static_cast<double>(batchStart - S) * slope;
            gf = GainWord(g);
            if (g < 0) Printf("***mult = %f, gm = %08lx, gf = %08lx", g, gainMultiplier, gf);
            Printf(full ? "FADE (ALL %d CLUSTERS):" : "FADE (%d CLUSTERS):", batch.count);
            Printf("     nListStart = %d  Start time of the first cluster in the list",
                   static_cast<int>(batchStart));
            Printf("     Adjust for start of region: from %f to %f", g0, g);
            Printf("     gainMultiplier = %d", static_cast<int>(gainMultiplier));
            Printf("     gainFraction   = %06x", static_cast<unsigned>(gf));
          }
          PrintError(theStorage != nullptr
                         ? theStorage->GainChange(batch.entries.data(), batch.clusters.data(), gf,
                                                  gainMultiplier, fadeFraction, fadeFractionEx,
                                                  static_cast<unsigned long>(batch.count),
                                                  static_cast<int>(w.spc))
                         : 0,
                     "Storage GainChange");
          batch.count = 0;
        };
        while (w.More()) {
          if (w.batch.count == 0) batchStart = cursor;
          long long in = 0, out = 0;
          bool const last = w.Next(&in, &out);
          long long samples = out - in;
          if ((flags & RFATFile::kNewChain) != 0) {
            samples += in;  // the lead-in before the region's first sample
            leadIn = in;
          }
          bool const taken = w.Take(samples, &flags, last);
          flags &= ~RFATFile::kNewChain;
          if (!taken) {
            Printf("GainChange: Can't find free clusters");
            break;
          }
          cursor += w.spc;
          if (w.batch.count == batchSize) render(true);
        }
        render(false);
        RenderRegion made;
        made.start = r.start;
        made.file = w.newID;
        made.offset = SampleNumber(leadIn);
        made.length = r.length;
        h.add(to, made, 0);
      });
  return 0;
}
