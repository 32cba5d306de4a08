// Reverse and gain edits rendered by the DSP boards: each source region is
// described cluster by cluster, one new cluster is taken per source
// cluster, and the boards write the rendered audio into the new clusters.
// Nothing of the audio passes through the host.
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "Drivers/Storage.h"
#include "ErrorCodes.h"
#include "Playlist.h"
#include "RTXDebug.h"
#include "engine/RealQD6B.h"
#include "file/filelib/AudioFile.h"
#include "file/filelib/FileSystem.h"
#include "graphics/WaveFormCache.h"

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

}  // namespace

int RealQD6B::ReverseAudio(int track, ::RegionList* from, ::RegionList* to) {
  RenderHooks const& h = renderHooks;
  if (from == nullptr || to == nullptr || h.count == nullptr || h.region == nullptr ||
      h.add == nullptr)
    return 0;
  int const batchSize = Storage::MaxClusters() / 2;
  long long const clipLength = h.clipboardLength != nullptr ? h.clipboardLength() : 0;
  int const bytesPerSample =
      fileHooks.bytesPerSample != nullptr ? fileHooks.bytesPerSample() : FileSystem::ByteRatio();
  int const n = h.count(from);
  for (int i = 0; i < n; ++i) {
    RenderRegion r;
    if (!h.region(from, i, &r)) continue;
    long const spc = r.samplesPerCluster > 0 ? r.samplesPerCluster
                                             : static_cast<long>(FileSystem::SamplesPerCluster(
                                                   static_cast<unsigned>(FileSystem::ByteRatio())));
    FileID newID;
    AudioFile* const dest = GetNewFile(&newID, track, FileSystem::Samples2Bytes(r.length), 0, 0);
    AudioFile* const source = dest != nullptr ? GetFile(r.file) : nullptr;
    Batch* const batch = dest != nullptr ? new (std::nothrow) Batch(batchSize) : nullptr;
    if (dest == nullptr || source == nullptr || batch == nullptr) {
      Printf("REVERSE: Can't create file");
      delete batch;
      delete source;
      delete dest;
      break;
    }
    UpdateFileInfo(dest, static_cast<unsigned long>(r.length.Sample() * bytesPerSample), 0, r.start,
                   track, 0, 0, 0);
    long long const o = r.offset.Sample();
    long long b = (o % spc) / 16;
    long long left = r.length.Sample() / 16;
    unsigned long c =
        source->NextCluster(source->FirstAudioCluster(), static_cast<unsigned long>(o / spc));
    long long tail = 0;
    auto render = [&] {
      if (batch->count == 0) return;
      PrintError(theStorage != nullptr
                     ? theStorage->ReverseAudio(batch->entries.data(), batch->clusters.data(),
                                                batch->count, static_cast<int>(spc))
                     : 0,
                 "Storage ReverseAudio");
      batch->count = 0;
    };
    while (c != 0) {
      Playlist& e = batch->entries[static_cast<size_t>(batch->count)];
      long long const in = b * 16;
      long long out = 0;
      bool last = false;
      if (spc / 16 < b + left) {
        out = spc;
        left -= spc / 16 - b;
        b = 0;
      } else {
        out = (b + left) * 16;
        last = true;
      }
      e = Playlist(source->RawAudioCluster(c), static_cast<unsigned long>(in),
                   static_cast<unsigned long>(out));
      long long samples = out - in;
      if (last) {
        tail = spc - out;
        samples += tail;
      }
      unsigned long cluster = 0;
      int flags = RFATFile::kAtHead;  // the reversed audio runs back to front
      int const rc =
          dest->AddCluster(&cluster, FileSystem::Samples2Bytes(SampleNumber(samples)), &flags);
      if (rc != 0 || cluster == 0) {
        Printf("REVERSE: Can't find free clusters");
        break;
      }
      batch->clusters[static_cast<size_t>(batch->count)] = ClusterID(cluster);
      if (++batch->count == batchSize) render();
      c = last ? 0 : source->NextCluster(c, 1);
    }
    render();
    RenderRegion made;
    made.length = r.length;
    made.offset = SampleNumber(tail);
    made.file = newID;
    made.start = SampleNumber(clipLength - r.start.Unbias().Sample() - r.length.Sample()).Bias();
    h.add(to, made, 1);
    delete batch;
    delete source;
    delete dest;
  }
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

  int const bytesPerSample =
      fileHooks.bytesPerSample != nullptr ? fileHooks.bytesPerSample() : FileSystem::ByteRatio();
  int const n = h.count(from);
  for (int i = 0; i < n; ++i) {
    RenderRegion r;
    if (!h.region(from, i, &r)) continue;
    long const spc = r.samplesPerCluster > 0 ? r.samplesPerCluster
                                             : static_cast<long>(FileSystem::SamplesPerCluster(
                                                   static_cast<unsigned>(FileSystem::ByteRatio())));
    FileID newID;
    AudioFile* const dest = GetNewFile(&newID, track, FileSystem::Samples2Bytes(r.length), 0, 0);
    AudioFile* const source = dest != nullptr ? GetFile(r.file) : nullptr;
    Batch* const batch = dest != nullptr ? new (std::nothrow) Batch(batchSize) : nullptr;
    if (dest == nullptr || source == nullptr || batch == nullptr) {
      Printf("GainChange: Can't create file");
      delete batch;
      delete source;
      delete dest;
      break;
    }
    UpdateFileInfo(dest, static_cast<unsigned long>(r.length.Sample() * bytesPerSample), 0, r.start,
                   track, 0, 0, 0);
    long long const o = r.offset.Sample();
    long long b = (o % spc) / 16;
    long long left = r.length.Sample() / 16;
    long long leadIn = 0;
    unsigned long c =
        source->NextCluster(source->FirstAudioCluster(), static_cast<unsigned long>(o / spc));
    long long cursor = r.start.Sample() - b * 16;  // the first entry's cluster start
    long long batchStart = cursor;
    int flags = RFATFile::kNewChain;
    auto render = [&](bool full) {
      if (batch->count == 0) return;
      if (waveFormCache.Active())
        for (int k = 0; k < batch->count; ++k)
          AddNewWaveCluster(
              static_cast<int>(Logical(batch->clusters[static_cast<size_t>(k)]).ID()));
      unsigned long gf = gainFraction;
      if (slope != 0.0) {
        double const g = g0 + static_cast<double>(batchStart - S) * slope;
        gf = GainWord(g);
        if (g < 0) Printf("***mult = %f, gm = %08lx, gf = %08lx", g, gainMultiplier, gf);
        Printf(full ? "FADE (ALL %d CLUSTERS):" : "FADE (%d CLUSTERS):", batch->count);
        Printf("     nListStart = %d  Start time of the first cluster in the list",
               static_cast<int>(batchStart));
        Printf("     Adjust for start of region: from %f to %f", g0, g);
        Printf("     gainMultiplier = %d", static_cast<int>(gainMultiplier));
        Printf("     gainFraction   = %06x", static_cast<unsigned>(gf));
      }
      PrintError(theStorage != nullptr
                     ? theStorage->GainChange(batch->entries.data(), batch->clusters.data(), gf,
                                              gainMultiplier, fadeFraction, fadeFractionEx,
                                              static_cast<unsigned long>(batch->count),
                                              static_cast<int>(spc))
                     : 0,
                 "Storage GainChange");
      batch->count = 0;
    };
    while (c != 0) {
      if (batch->count == 0) batchStart = cursor;
      Playlist& e = batch->entries[static_cast<size_t>(batch->count)];
      long long const in = b * 16;
      long long out = 0;
      bool last = false;
      if (spc / 16 < b + left) {
        out = spc;
        left -= spc / 16 - b;
        b = 0;
      } else {
        out = (b + left) * 16;
        last = true;
      }
      e = Playlist(source->RawAudioCluster(c), static_cast<unsigned long>(in),
                   static_cast<unsigned long>(out));
      long long samples = out - in;
      if ((flags & RFATFile::kNewChain) != 0) {
        samples += in;  // the lead-in before the region's first sample
        leadIn = in;
      }
      unsigned long cluster = 0;
      int const rc =
          dest->AddCluster(&cluster, FileSystem::Samples2Bytes(SampleNumber(samples)), &flags);
      flags &= ~RFATFile::kNewChain;
      if (rc != 0 || cluster == 0) {
        Printf("GainChange: Can't find free clusters");
        break;
      }
      batch->clusters[static_cast<size_t>(batch->count)] = ClusterID(cluster);
      cursor += spc;
      if (++batch->count == batchSize) render(true);
      c = last ? 0 : source->NextCluster(c, 1);
    }
    render(false);
    RenderRegion made;
    made.start = r.start;
    made.file = newID;
    made.offset = SampleNumber(leadIn);
    made.length = r.length;
    h.add(to, made, 0);
    delete batch;
    delete source;
    delete dest;
  }
  return 0;
}
