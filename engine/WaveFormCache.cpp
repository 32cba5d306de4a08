// The overview of every track's waveform that the display draws.
#include "engine/WaveFormCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "iface/Grafix.h"
#include "platform/kernel/Areas.h"
#include "platform/kernel/OS.h"

namespace {

// The top magnitude of each level: about 0.235 dB a step.
constexpr int32_t kLast[256] = {
    3,     32,    34,    35,    36,    37,    38,    40,    41,    42,    43,    44,    45,
    47,    48,    49,    51,    52,    53,    55,    56,    58,    59,    61,    63,    65,
    66,    68,    70,    72,    74,    76,    78,    80,    82,    84,    87,    89,    92,
    94,    97,    99,    102,   105,   108,   111,   114,   117,   120,   124,   127,   130,
    134,   138,   141,   145,   149,   153,   158,   162,   166,   171,   176,   181,   186,
    191,   196,   201,   207,   212,   218,   224,   230,   237,   243,   250,   257,   264,
    271,   279,   286,   294,   302,   310,   319,   328,   337,   346,   355,   365,   375,
    386,   396,   407,   418,   430,   441,   454,   466,   479,   492,   505,   519,   534,
    548,   563,   579,   595,   611,   628,   645,   663,   681,   700,   719,   739,   759,
    780,   801,   823,   846,   869,   893,   918,   942,   968,   995,   1022,  1050,  1079,
    1109,  1139,  1171,  1203,  1236,  1270,  1305,  1340,  1377,  1415,  1454,  1494,  1535,
    1577,  1620,  1665,  1710,  1757,  1806,  1855,  1906,  1958,  2012,  2068,  2124,  2183,
    2243,  2304,  2367,  2432,  2499,  2568,  2638,  2711,  2785,  2862,  2940,  3021,  3104,
    3189,  3277,  3367,  3459,  3554,  3652,  3752,  3855,  3961,  4070,  4182,  4296,  4414,
    4536,  4660,  4788,  4919,  5055,  5193,  5334,  5483,  5633,  5788,  5947,  6110,  6278,
    6450,  6627,  6809,  6996,  7188,  7386,  7588,  7797,  8011,  8231,  8457,  8689,  8928,
    9173,  9425,  9684,  9950,  10223, 10503, 10792, 11088, 11392, 11705, 12027, 12357, 12697,
    13045, 13403, 13771, 14150, 14538, 14937, 15348, 15769, 16202, 16647, 17104, 17574, 18056,
    18552, 19061, 19585, 20123, 20675, 21243, 21826, 22426, 23041, 23674, 24324, 24992, 25678,
    26383, 27108, 27852, 28617, 29403, 30210, 31040, 32767, 32768};

// Top magnitudes that level 0 may be given. The largest, 31, still lies below level 1's top of 32,
// so level 1 keeps at least one magnitude.
constexpr int kNoiseFloors[7] = {1, 2, 3, 6, 10, 18, 31};
constexpr int kTallHeights[8] = {255, 131, 65, 43, 32, 21, 10, 5};
constexpr int kShortHeights[8] = {179, 89, 44, 29, 22, 14, 7, 5};

// Levels whose range starts at the previous level's last (they overlap by one).
bool Overlaps(int level) {
  // At a shared magnitude the higher level wins, because FillPowerTable runs upwards and
  // overwrites. Level 2 covers 33 to 34 and level 3 covers 34 to 35, so 34 reads back as level 3.
  return (level >= 3 && level <= 12) || level == 14 || level == 15 || level == 17 || level == 18 ||
         level == 20 || level == 22 || level == 26 || level == 60;
}

// These tables belong to the file, not to an instance, so a change of heights or noise floor holds
// for each WaveFormCache there is.
MinMaxWave loHi[256];
unsigned char truePower[32769];
unsigned char waveIndex[8][257];

struct Tables {
  Tables() {
    for (int l = 0; l < 256; ++l) {
      loHi[l].max = kLast[l];
      // Level 0 runs from 0 to 3 and level 255 holds 32768 alone; the rest start where the level
      // below stops, so together they cover 0 to 32768 without a gap.
      if (l == 0)
        loHi[l].min = 0;
      else if (l == 255)
        loHi[l].min = 32768;
      else
        loHi[l].min = Overlaps(l) ? kLast[l - 1] : kLast[l - 1] + 1;
    }
    std::memset(truePower, 0, sizeof truePower);
  }
} tables;

void FillHeights(int tall) {
  for (int z = 0; z < 8; ++z) {
    int const H = tall != 0 ? kTallHeights[z] : kShortHeights[z];
    int const h = std::min(H - 1, 255);
    std::memset(waveIndex[z], 0, sizeof waveIndex[z]);
    // Levels 1 to 254 land between 1 and H - 1, so a level above 0 shows at least one unit. For
    // the tall zoom 7, H = 5 and h = 4: level 1 gives 1, level 254 gives 253 * 4 / 255 + 1 = 4,
    // and level 255 gives the full 5.
    for (int p = 1; p <= 254; ++p)
      waveIndex[z][p] = static_cast<unsigned char>((p - 1) * h / 255 + 1);
    waveIndex[z][255] = static_cast<unsigned char>(H);
    waveIndex[z][256] = 0;
  }
}

int CurrentZoom() {
  int const z = theGrafix != nullptr ? theGrafix->VertZoom() : 6;
  return z < 0 ? 0 : z > 7 ? 7 : z;
}

unsigned char Clip8(double level) {
  if (!(level > 0)) return 0;  // also NaN and minus infinity
  if (level > 254) return 254;
  return static_cast<unsigned char>(level);
}

double DbLevels(double gain) { return gain > 0 ? 20.0 * std::log10(gain) / 0.225 : -1e9; }

}  // namespace

unsigned long (*WaveFormCache::installedMemory)() = &RTXMemory::InstalledMemory;

MinMaxWave const& WaveFormCache::LoHi(int level) { return loHi[level & 0xFF]; }

void WaveFormCache::FillPowerTable() {
  for (int l = 0; l < 256; ++l)
    for (int m = std::max(0, loHi[l].min); m <= loHi[l].max && m <= 32768; ++m)
      truePower[m] = static_cast<unsigned char>(l);
}

int WaveFormCache::Level(long long magnitude) {
  if (magnitude < 0) magnitude = -magnitude;
  // The table has 32769 entries, 0 to 32768, so the magnitude of -32768 fits and anything larger
  // is held to the top one.
  if (magnitude > 32768) magnitude = 32768;
  return truePower[magnitude];
}

int WaveFormCache::Height(int zoom, int level) {
  zoom = zoom < 0 ? 0 : zoom > 7 ? 7 : zoom;
  return waveIndex[zoom][level & 0xFF];
}

WaveFormCache::WaveFormCache(int tracks, int tall) {
  std::memset(truePower, 0, sizeof truePower);
  FillPowerTable();
  Configure(tracks, tall);
}

WaveFormCache::~WaveFormCache() { DeleteTrackBuffers(); }

void WaveFormCache::Configure(int tracks, int tall) {
  numTracks = std::clamp(tracks, 0, kTracks);
  FillHeights(tall);
}

// ---- memory ----

int WaveFormCache::AllocateTrackBuffers(unsigned long, unsigned long bytesPerCluster,
                                        int memoryMode) {
  waveBytesPerCluster = bytesPerCluster / 1024;
  Printf("***WaveBytesPerCluster = %lxH", waveBytesPerCluster);
  unsigned long const installed = installedMemory();
  if (memoryMode > 1 && installed <= 0x20000000ul && installed > 0x10000000ul)
    Printf(
        "Waveform: Dynamic allocation with memory installed = %lu  (available = %lu),  "
        "reserved = %d",
        installed, RTXMemory::AvailableMemory(), 0xC000000);
  bytesPerTrack = TrackBytes(memoryMode, numTracks);
  AllocateTrackBuffers();
  return MORVU_grafixWaveFlag;
}

unsigned long WaveFormCache::TrackBytes(int memoryMode, int numTracks) {
  unsigned long const installed = installedMemory();
  unsigned long size = 0x200000;
  if (memoryMode == 1) {
    if (installed > 0x10000000ul) size = 0x7C0000;
  } else if (memoryMode > 1) {
    // Between 256 MB and 512 MB the tracks share what is left after 192 MB. With 320 MB and 16
    // tracks that is 128 MB / 16 = 8388608 bytes each; the max keeps a track count of zero from
    // dividing.
    if (installed > 0x20000000ul)
      size = 0xF80000;
    else if (installed > 0x10000000ul)
      size = (installed - 0xC000000ul) / static_cast<unsigned long>(std::max(1, numTracks));
  }
  // Goes to whole pages, with one more page when the size is already a multiple: 0x200000 becomes
  // 0x201000. A multiple of the page size is what create_area requires.
  return (size / 4096 + 1) * 4096;
}

void WaveFormCache::PrepareReset(int memoryMode) const {
  // Uses the same size rule as the allocation, so memoryMode and the track count must be those the
  // buffers are made with.
  platform::PrepareFill(emptyByte, TrackBytes(memoryMode, numTracks));
}

void WaveFormCache::AllocateTrackBuffers() {
  if (bytesPerTrack <= 0x80000) {
    Printf("Waveform: Not enough memory");
    MORVU_grafixWaveFlag = 0;
    active = 0;
    trackBuffersFlag = 0;
    return;
  }
  unsigned long const minutes = bytesPerTrack / 5625;
  Printf("Waveform: Allocating %lu bytes/track (%lu:%02lu)", bytesPerTrack, minutes / 60,
         minutes % 60);
  bool failed = false;
  for (int t = 0; t < numTracks && !failed; ++t) {
    trackRecIndex[t] = 0;
    char name[B_OS_NAME_LENGTH];
    std::snprintf(name, sizeof name, "WaveCache%d", t + 1);
    void* address = nullptr;
    // The area is locked in memory, so it counts against real RAM and the call can fail with
    // B_NO_MEMORY. A negative id is an error code.
    area_id const id = create_area(name, &address, B_ANY_ADDRESS, bytesPerTrack, B_FULL_LOCK,
                                   B_READ_AREA | B_WRITE_AREA);
    if (id >= 0) {
      Printf("Created wave cache area for Track: %d Name %s\n", t + 1, name);
      trackArea[t] = id;
      trackData[t] = static_cast<unsigned char*>(address);
      // Holds the index of the last byte, not the length. That is why an index equal to trackSize
      // may still be read, while loops that stop below it leave the last byte alone.
      trackSize[t] = static_cast<uint32_t>(bytesPerTrack - 1);
    } else {
      if (id == B_NO_MEMORY)
        Printf("Not enough RAM for locked area Track:%d Name %s\n", t + 1, name);
      else if (id == B_BAD_VALUE)
        Printf("Argument to create_area was invalid Track:%d Name %s\n", t + 1, name);
      else
        Printf("Something bad happened Track: %d Name %s\n", t + 1, name);
      trackArea[t] = 0;
      trackData[t] = nullptr;
      trackSize[t] = 0;
      failed = true;
    }
    lastAudibleIndex[t] = firstAudibleIndex[t] = 0;
    if (failed) {
      Printf("Waveform: Can't create track buffer %d", t + 1);
      MORVU_grafixWaveFlag = 0;
      active = 0;
      trackBuffersFlag = 1;  // so the delete below releases what was made
      DeleteTrackBuffers();
      trackBuffersFlag = 0;
    }
  }
  if (!failed) {
    trackBuffersFlag = 1;
    MORVU_grafixWaveFlag = 1;
    active = 1;
  }
}

void WaveFormCache::DeleteTrackBuffers() {
  if (trackBuffersFlag == 0) return;
  for (int t = 0; t < kTracks; ++t) {
    // Areas are made from track 0 upwards, so the first null pointer marks the end of them.
    if (trackData[t] == nullptr) break;
    delete_area(trackArea[t]);
    trackArea[t] = 0;
    trackData[t] = nullptr;
  }
  trackBuffersFlag = 0;
}

void WaveFormCache::MakeInactive() {
  Printf("No waveforms");
  MORVU_grafixWaveFlag = 0;
  active = 0;
}

void WaveFormCache::Reset(int track) {
  unsigned char* const b = Buffer(track);
  if (b == nullptr) return;
  // Tens of megabytes on every project load: the area is set without
  // writing every page of it where the platform can.
  if (platform::FillArea(trackArea[track], emptyByte) != B_OK)
    std::memset(b, emptyByte, bytesPerTrack);
  lastAudibleIndex[track] = firstAudibleIndex[track] = 0;
}

void WaveFormCache::Reset() {
  for (int t = 0; t < kTracks; ++t) Reset(t);
}

void WaveFormCache::WaveBytesPerCluster(unsigned long bytesPerCluster) {
  waveBytesPerCluster = bytesPerCluster / 1024;
  Printf("***WaveBytesPerCluster = %lxH", waveBytesPerCluster);
}

unsigned char* WaveFormCache::TrackWaveData(int track, int index) {
  unsigned char* const b = Buffer(track);
  // The last byte itself may be asked for. Only the start is checked, so a caller that goes on
  // from the pointer must keep within the track.
  if (b == nullptr || index < 0 || static_cast<uint32_t>(index) > trackSize[track]) return nullptr;
  return b + index;
}

unsigned char* WaveFormCache::WaveClipboard(int track, int index) {
  CByteArray& c = waveClipboard[Clamp(track)];
  if (index < 0 || index >= c.GetSize()) return nullptr;
  return c.DataBuf() + index;
}

// ---- recording ----

void WaveFormCache::SetCurSampleIndex(SampleNumber p) {
  long long const u = p.Unbias().Sample();
  curSampleIndex = u <= 255 ? 0 : static_cast<uint32_t>(SampleToIndex(u, 0));
  for (auto& r : trackRecIndex) r = curSampleIndex;
}

void WaveFormCache::SetCurSampleIndex(SampleNumber p, int track) {
  if (Buffer(track) == nullptr) return;
  long long const u = p.Unbias().Sample();
  curSampleIndex = u <= 255 ? 0 : static_cast<uint32_t>(SampleToIndex(u, 0));
  trackRecIndex[track] = curSampleIndex;
}

void WaveFormCache::SetAutoPunchInOut(int on, SampleNumber in, SampleNumber out) {
  SetCurSampleIndex(in);
  autoPunchFlag = on;
  autoPunchInIndex = static_cast<uint32_t>(SampleToIndex(in.Unbias().Sample(), 0));
  autoPunchOutIndex = static_cast<uint32_t>(SampleToIndex(out.Unbias().Sample(), 0));
}

void WaveFormCache::SetWaveAmp(int magnitude, unsigned index, int track) {
  unsigned char* const b = Buffer(track);
  // The later of the common start and this track's last written index; a value behind it does not
  // touch its neighbour.
  uint32_t const floor = std::max(curSampleIndex, b != nullptr ? trackRecIndex[track] : 0u);
  if (autoPunchFlag != 0) {
    // While auto-punch is on, values before the in index are dropped. The first one past the out
    // index is dropped too and switches the gate off for all tracks.
    if (index < autoPunchInIndex) return;
    if (index > autoPunchOutIndex) {
      autoPunchFlag = 0;
      return;
    }
  }
  if (b == nullptr || index >= trackSize[track]) return;
  unsigned char const level = static_cast<unsigned char>(Level(magnitude));
  b[index] = level;
  // Values can skip a byte, so one moving forwards is written to the place before as well: after
  // index 10, a value at 12 fills 11 and 12.
  if (index >= floor && index != 0) b[index - 1] = level;
  trackRecIndex[track] = index;
  lastAudibleIndex[track] = std::max(lastAudibleIndex[track], static_cast<uint32_t>(index));
}

// ---- reading ----

int WaveFormCache::GetWaveAmp(unsigned index, int track) const {
  unsigned char const* const b = Buffer(track);
  if (b == nullptr || index >= trackSize[track]) return 0;
  // The buffer holds levels; the height depends on the zoom at the moment of drawing, so a zoom
  // change needs no rebuild.
  return waveIndex[CurrentZoom()][b[index]];
}

int WaveFormCache::GetClipWaveAmp(unsigned index, int track) const {
  CByteArray const& c = waveClipboard[Clamp(track)];
  if (index >= static_cast<unsigned>(std::max(0, c.GetSize()))) return 0;
  return waveIndex[CurrentZoom()][c.GetAt(static_cast<int>(index))];
}

int WaveFormCache::GetWaveAmp(unsigned index, int track, unsigned span) const {
  unsigned char const* const b = Buffer(track);
  if (b == nullptr || index >= trackSize[track]) return 0;
  int const z = CurrentZoom();
  int best = 0;
  for (unsigned long i = index;
       i <= static_cast<unsigned long>(index) + span && i < trackSize[track]; ++i)
    best = std::max(best, static_cast<int>(waveIndex[z][b[i]]));
  return best;
}

int WaveFormCache::HasWaveAmp(unsigned index, int track) const {
  unsigned char const* const b = Buffer(track);
  return b != nullptr && index <= trackSize[track] && b[index] != emptyByte ? 1 : 0;
}

// ---- edits ----

void WaveFormCache::EraseWaveData(unsigned track, unsigned start, unsigned count) {
  unsigned char* const b = Buffer(static_cast<int>(track));
  if (b == nullptr || start >= trackSize[track]) return;
  // Limited by the room left instead of by comparing start + count, which could wrap round in 32
  // bits.
  count = std::min(count, trackSize[track] - start);
  for (unsigned i = 0; i < count; ++i) b[start + i] = emptyByte;
  lastAudibleIndex[track] = std::max(lastAudibleIndex[track], start + count);
}

void WaveFormCache::CutWaveData(unsigned track, unsigned start, int signedCount) {
  unsigned char* const b = Buffer(static_cast<int>(track));
  if (b == nullptr) return;
  uint32_t const limit = trackSize[track];
  if (start >= limit || lastAudibleIndex[track] == 0) return;
  // A negative count turns into a huge unsigned one and so takes the branch that cuts to the end;
  // the 64-bit sum below can't wrap.
  unsigned long long count = static_cast<unsigned>(signedCount);
  if (start + count > limit || start + count > lastAudibleIndex[track]) {
    lastAudibleIndex[track] = start;
    count = limit - start;
  } else {
    // Closes the gap by moving the tail down. With start 20, count 30 and a last index of 100,
    // byte 50 lands at 20, the last index becomes 70 and bytes 71 to 100 are emptied below.
    std::memmove(b + start, b + start + count, limit - (start + count));
    lastAudibleIndex[track] -= static_cast<uint32_t>(count);
  }
  for (unsigned long long i = lastAudibleIndex[track] + 1ull;
       i <= lastAudibleIndex[track] + count && i <= limit; ++i)
    b[i] = emptyByte;
}

void WaveFormCache::SlipWaveData(unsigned track, unsigned index, int delta, bool moveTail) {
  unsigned char* const b = Buffer(static_cast<int>(track));
  if (b == nullptr) return;
  long long const limit = trackSize[track];
  if (index >= limit || delta == 0) return;
  long long const at = index;
  if (moveTail) {
    long long d = delta;
    // The shift is held to the room there is: not past the end going later, not below index 0
    // going earlier.
    if (d > 0) d = std::min(d, limit - at);
    if (d < 0) d = std::max(d, -at);
    // Going later, the last d bytes fall off the end; going earlier, the bytes just before index
    // are overwritten. The places left behind are not emptied here.
    if (d > 0)
      std::memmove(b + at + d, b + at, static_cast<size_t>(limit - at - d));
    else if (d < 0)
      std::memmove(b + at + d, b + at, static_cast<size_t>(limit - at));
    long long const last = static_cast<long long>(lastAudibleIndex[track]) + d;
    lastAudibleIndex[track] = static_cast<uint32_t>(std::clamp(last, 0LL, limit));
  } else if (delta < 0 && -static_cast<long long>(delta) < at) {
    // Moves the head before index and leaves the tail in place: with index 100 and delta -30,
    // bytes 30 to 99 go to 0 to 69. A positive delta does nothing in this mode.
    std::memmove(b, b - static_cast<long long>(delta), static_cast<size_t>(at + delta));
  }
}

void WaveFormCache::MoveWaveData(int dstTrack, int srcTrack, int dstIndex, int srcIndex, int count,
                                 int viaCopy, int raiseLast) {
  unsigned char* const src = Buffer(srcTrack);
  unsigned char* const dst = Buffer(dstTrack);
  // A destination without a buffer is allowed: with viaCopy set, the source span is then just
  // erased.
  long long const dstLimit = dst != nullptr ? trackSize[dstTrack] : 0;
  if (src == nullptr || dstIndex < 0 || srcIndex < 0 || (dst != nullptr && dstIndex >= dstLimit) ||
      srcIndex >= static_cast<long long>(trackSize[srcTrack]))
    return;
  long long n = std::min<long long>(count, static_cast<long long>(trackSize[srcTrack]) - srcIndex);
  if (dst != nullptr) n = std::min(n, dstLimit - dstIndex);
  if (n <= 0) return;
  if (viaCopy != 0) {
    Printf(MORVU_debugFlag[9], "srcIndex: %d dstIndex %d nLength %d", srcIndex, dstIndex,
           static_cast<int>(n));
    // The spans may overlap in one track, so the bytes are saved, the source erased and the copy
    // written last; erasing after the write would wipe part of the result.
    std::vector<unsigned char> block(src + srcIndex, src + srcIndex + n);
    EraseWaveData(static_cast<unsigned>(srcTrack), static_cast<unsigned>(srcIndex),
                  static_cast<unsigned>(n));
    if (dst != nullptr) std::memcpy(dst + dstIndex, block.data(), static_cast<size_t>(n));
  } else if (dst != nullptr) {
    std::memmove(dst + dstIndex, src + srcIndex, static_cast<size_t>(n));
  }
  if (raiseLast != 0 && dst != nullptr)
    lastAudibleIndex[dstTrack] =
        std::max(lastAudibleIndex[dstTrack], static_cast<uint32_t>(dstIndex + n));
}

void WaveFormCache::MoveAllWaveData(SampleNumber delta) {
  long long const d = SampleToIndex(delta.Sample(), 0);
  for (int t = 0; t < numTracks; ++t) {
    if (Buffer(t) == nullptr) continue;
    long long const limit = trackSize[t];
    // Read before the move, because MoveWaveData erases through EraseWaveData, which can raise
    // lastAudibleIndex.
    long long const first = firstAudibleIndex[t], last = lastAudibleIndex[t];
    int const n = static_cast<int>(limit);
    if (d > 0)
      MoveWaveData(t, t, static_cast<int>(std::min(d, limit)), 0, n, 1, 0);
    else
      MoveWaveData(t, t, 0, static_cast<int>(std::min(-d, limit)), n, 1, 0);
    // With d = 50 a range of 10 to 200 becomes 60 to 250; with d = -50 it becomes 0 to 150, the
    // first index being held at 0.
    firstAudibleIndex[t] = static_cast<uint32_t>(std::clamp(first + d, 0LL, limit));
    lastAudibleIndex[t] = static_cast<uint32_t>(std::clamp(last + d, 0LL, limit));
  }
}

void WaveFormCache::CopyWaveData(unsigned dstTrack, unsigned srcTrack, unsigned dstIndex,
                                 unsigned srcIndex, unsigned count) {
  unsigned char* const src = Buffer(static_cast<int>(srcTrack));
  unsigned char* const dst = Buffer(static_cast<int>(dstTrack));
  if (src == nullptr || dst == nullptr) return;
  if (dstIndex >= trackSize[dstTrack] || srcIndex >= trackSize[srcTrack]) return;
  count = std::min({count, trackSize[dstTrack] - dstIndex, trackSize[srcTrack] - srcIndex});
  std::memmove(dst + dstIndex, src + srcIndex, count);
  Printf("DestTr %d DestInd %d SrdTr %d SrcInd %d Len %d", dstTrack, dstIndex, srcTrack, srcIndex,
         count);
  lastAudibleIndex[dstTrack] = std::max(lastAudibleIndex[dstTrack], dstIndex + count);
}

void WaveFormCache::PasteWaveData(unsigned track, CByteArray* src, unsigned dstIndex,
                                  unsigned srcIndex, unsigned count) {
  unsigned char* const b = Buffer(static_cast<int>(track));
  if (b == nullptr || src == nullptr || dstIndex >= trackSize[track]) return;
  unsigned const held = static_cast<unsigned>(std::max(0, src->GetSize()));
  count = std::min({count, trackSize[track] - dstIndex, srcIndex < held ? held - srcIndex : 0u});
  if (count == 0) return;
  std::memcpy(b + dstIndex, src->DataBuf() + srcIndex, count);
  Printf("DestTr %d DestInd %d SrcInd %d Len %d", track, dstIndex, srcIndex, count);
  lastAudibleIndex[track] = std::max(lastAudibleIndex[track], dstIndex + count);
}

void WaveFormCache::PasteXFadeWaveData(unsigned track, unsigned char* src, int dstIndex,
                                       unsigned srcIndex, unsigned count) {
  unsigned char* const b = Buffer(static_cast<int>(track));
  if (b == nullptr || src == nullptr) return;
  if (dstIndex < 0) {
    // The part before index 0 is dropped and the source moves on by as much: dstIndex -10 with a
    // count of 50 writes 40 bytes from srcIndex + 10 to index 0.
    unsigned const skip = static_cast<unsigned>(-static_cast<long long>(dstIndex));
    if (count <= skip) return;
    count -= skip;
    srcIndex += skip;
    dstIndex = 0;
  }
  unsigned const at = static_cast<unsigned>(dstIndex);
  if (at >= trackSize[track]) return;
  count = std::min(count, trackSize[track] - at);
  // The length of src isn't known here, so the caller must supply srcIndex + count readable bytes.
  std::memcpy(b + at, src + srcIndex, count);
  Printf("DestTr %d DestInd %d SrcInd %d Len %d", track, at, srcIndex, count);
  lastAudibleIndex[track] = std::max(lastAudibleIndex[track], at + count);
}

void WaveFormCache::GetWaveData(unsigned char* dst, int track, int index, int count,
                                int fromClipboard) {
  if (dst == nullptr || count <= 0) return;
  int skip = 0;
  if (index < 0) {
    // Bytes asked for before index 0 don't exist, so the same number at the front of dst is
    // skipped. Those, and any past the end of the data, keep what the caller had put in dst.
    long long const s = -static_cast<long long>(index);
    if (count <= s) return;
    Printf("old index %d new %d old len %d new %d bufInd %d", index, 0, count,
           static_cast<int>(count - s), static_cast<int>(s));
    skip = static_cast<int>(s);
    count -= skip;
    index = 0;
  }
  if (fromClipboard != 0) {
    CByteArray& c = waveClipboard[Clamp(track)];
    if (index < c.GetSize())
      std::memcpy(dst + skip, c.DataBuf() + index,
                  static_cast<size_t>(std::min(count, c.GetSize() - index)));
    return;
  }
  unsigned char const* const b = Buffer(track);
  if (b == nullptr || static_cast<uint32_t>(index) >= trackSize[track]) return;
  std::memcpy(dst + skip, b + index,
              static_cast<size_t>(std::min<long long>(count, trackSize[track] - index)));
}

void WaveFormCache::GainChangeWaveData(unsigned track, unsigned start, int count, bool fadeIn,
                                       unsigned skip) {
  unsigned char* const b = Buffer(static_cast<int>(track));
  if (b == nullptr || start >= trackSize[track] || count <= 0) return;
  // The slope is set by the full count, even when the end of the track shortens the loop.
  double const N = count;
  long long const n = std::min<long long>(count, trackSize[track] - start);
  for (long long i = skip; i < n; ++i) {
    // start is where the first changed byte lies and skip is how much of the ramp has already gone
    // by. With count 100 and skip 20, the byte at start gets 21 / 100 when fading in.
    unsigned char& byte = b[start + i - skip];
    // Empty bytes stay empty, so a fade can't turn unrecorded places into silence at level 0.
    if (byte == emptyByte) continue;
    double const up = (i + 1) / N;
    // Scaled as a magnitude and classed again, since levels are logarithmic. The last step of the
    // full ramp multiplies by 1 fading in and by 0 fading out.
    double const m = loHi[byte].max * (fadeIn ? up : 1.0 - up);
    byte = static_cast<unsigned char>(Level(static_cast<long long>(m)));
  }
}

void WaveFormCache::GainChangeWaveBuffer(unsigned char* buf, unsigned start, int count,
                                         bool fadeIn) {
  if (buf == nullptr || count <= 0) return;
  double const N = count;
  for (int i = 0; i < count; ++i) {
    unsigned char& byte = buf[start + static_cast<unsigned>(i)];
    if (byte == emptyByte) continue;
    double const up = (i + 1) / N;
    // Works from the middle of the level's range, where GainChangeWaveData uses its top.
    double const mid = (loHi[byte].min + loHi[byte].max) / 2;
    byte =
        static_cast<unsigned char>(Level(static_cast<long long>(mid * (fadeIn ? up : 1.0 - up))));
  }
}

void WaveFormCache::GainChangeWaveDataX(unsigned track, unsigned start, int count, double startDb,
                                        double endDb, unsigned partner) {
  unsigned char* const b = Buffer(static_cast<int>(track));
  uint32_t const limit = b != nullptr ? trackSize[track] : 0;
  if (start >= limit || count <= 0) return;
  long long const n = std::min<long long>(count, limit - start);
  Printf(MORVU_debugFlag[9], "StartChg: %f EndChg: %f", startDb, endDb);
  if (startDb == endDb) {
    double const g = std::pow(10.0, startDb / 20.0);
    for (long long i = 0; i < n; ++i) {
      unsigned char& byte = b[start + i];
      if (byte == emptyByte) continue;
      double const m = std::clamp(std::floor(loHi[byte].max * g), 0.0, 32767.0);
      byte = static_cast<unsigned char>(Level(static_cast<long long>(m)));
    }
    return;
  }
  double const g0 = std::pow(10.0, startDb / 20.0), g1 = std::pow(10.0, endDb / 20.0);
  Printf("CurVal: %f StepVal: %f DivVal: %f", g0, 0.225, g0 / 0.225);
  for (long long i = 0; i < n; ++i) {
    unsigned char& byte = b[start + i];
    if (byte == emptyByte) continue;
    // The gain runs linearly between the two end gains, then goes to the level as decibels. From 0
    // to -6 dB, halfway is a gain of about 0.75, or -11.1 levels, so level 200 becomes 188.
    double const f = static_cast<double>(i) / n;
    double const l = byte + DbLevels(g0 + (g1 - g0) * f);
    double level = l;
    if (partner != 0) {
      // partner is the index of a second stretch in the same track, mixed in with the ramp
      // reversed; 0 means none. Beyond the end it counts as 255, which is read as level 0.
      unsigned long long const at = partner + static_cast<unsigned long long>(i);
      int h = at < limit ? b[at] : 255;
      if (h == 255) h = 0;
      double const hl = h + DbLevels(g0 + (g1 - g0) * (1.0 - f));
      level = 20.0 * std::log10(std::pow(10.0, l / 20.0) + std::pow(10.0, hl / 20.0));
    }
    byte = Clip8(level);
  }
}

void WaveFormCache::XFadeWaveDataBuffers(unsigned char* src, unsigned srcIndex, unsigned char* dst,
                                         int count, unsigned dstIndex, bool reverse) {
  Printf(MORVU_debugFlag[9], "Delta %d Index %d second index %d rev %d", count, srcIndex, dstIndex,
         reverse ? 1 : 0);
  if (src == nullptr || dst == nullptr || count <= 0) return;
  double const N = count;
  for (int i = 0; i < count; ++i) {
    int a = src[srcIndex + static_cast<unsigned>(i)];
    unsigned char& out = dst[dstIndex + static_cast<unsigned>(i)];
    int b = out;
    if (a == emptyByte && b == emptyByte) continue;
    // With one side empty the other still fades, against level 0; only places empty on both sides
    // stay empty.
    if (a == emptyByte) a = 0;
    if (b == emptyByte) b = 0;
    double const up = (i + 1) / N, down = 1.0 - up;
    // src fades out and dst fades in, or the other way round with reverse. The mix is made on top
    // magnitudes.
    double const m =
        reverse ? loHi[a].max * up + loHi[b].max * down : loHi[a].max * down + loHi[b].max * up;
    out = static_cast<unsigned char>(Level(static_cast<long long>(m)));
  }
}

void WaveFormCache::CrossfadeWaveData(unsigned track, unsigned outIndex, unsigned inIndex,
                                      int count) {
  unsigned char* const b = Buffer(static_cast<int>(track));
  if (b == nullptr || count <= 0) return;
  uint32_t const limit = trackSize[track];
  double const N = count;
  for (int i = 0; i < count; ++i) {
    unsigned long long const o = outIndex + static_cast<unsigned long long>(i);
    unsigned long long const n = inIndex + static_cast<unsigned long long>(i);
    if (o > limit || n > limit) break;
    int const a = b[o], c = b[n];
    if (a == emptyByte && c == emptyByte) continue;
    int value;
    double const up = (i + 1) / N, down = 1.0 - up;
    // An empty side has no weight: the other's level is taken over whole, without a fade.
    if (a == emptyByte)
      value = c;
    else if (c == emptyByte)
      value = a;
    else
      value = static_cast<int>(a * down + c * up);
    Printf(MORVU_debugFlag[9], "upFraction %f downFraction %f\n", up, down);
    Printf(MORVU_debugFlag[9], "inWave old %d inWave new %d\n", c, value);
    Printf(MORVU_debugFlag[9], "outWave old %d outWave new %d\n", a, value);
    // Both stretches receive the same mixed level. Level numbers are mixed here, not magnitudes:
    // halfway, 200 and 100 give 150.
    b[o] = b[n] = static_cast<unsigned char>(value);
  }
}

// ---- search ----

int WaveFormCache::IsAudible(SampleNumber p, int track) const {
  unsigned char const* const b = Buffer(track);
  // With no overview to consult, or a position outside it, the answer is 1, audible.
  if (!active || b == nullptr) return 1;
  long long const i = SampleToIndex(p.Unbias().Sample(), 0);
  if (i < 0 || i > trackSize[track]) return 1;
  return b[i] != emptyByte ? 1 : 0;
}

int WaveFormCache::Find(SampleNumber* p, int track, int forward, SampleNumber limit,
                        bool audible) const {
  unsigned char const* const b = Buffer(track);
  // Without data an audible search succeeds at once with p unchanged, and a silence search fails.
  if (!active || b == nullptr || p == nullptr) return audible ? 1 : 0;
  long long const top = trackSize[track];
  long long const s = std::clamp(SampleToIndex(p->Unbias().Sample(), 0), 0LL, top);
  // Going forwards the search ends one byte past the last audible index, which lets a silence
  // search find the gap right behind it. A limit of sample 0 means no limit.
  long long e = forward != 0 ? std::min<long long>(lastAudibleIndex[track] + 1LL, top) : 0;
  if (limit.Sample() != 0) e = std::clamp(SampleToIndex(limit.Unbias().Sample(), 0), 0LL, top);
  auto matches = [&](long long i) { return (b[i] != emptyByte) == audible; };
  if (forward != 0) {
    for (long long i = s; i <= e; ++i)
      if (matches(i)) {
        // The hit is the start of the byte's span, which may lie before p when the first byte
        // matches; Max keeps p from going back.
        p->Max(SampleNumber(IndexToSample(i)).Bias());
        return 1;
      }
  } else {
    for (long long i = s; i >= e; --i)
      if (matches(i)) {
        // Backwards the hit is the last sample of the byte's span, one before the next span
        // begins, and Min keeps p from moving later.
        SampleNumber at = SampleNumber(IndexToSample(i + 1)).Bias();
        at -= 1;
        p->Min(at);
        return 1;
      }
  }
  return 0;
}

int WaveFormCache::FindAudible(SampleNumber* p, int track, int forward, SampleNumber limit) const {
  return Find(p, track, forward, limit, true);
}

int WaveFormCache::FindSilence(SampleNumber* p, int track, int forward, SampleNumber limit) const {
  return Find(p, track, forward, limit, false);
}

void WaveFormCache::ResetLastAudibleIndex(int track, SampleNumber end) {
  unsigned char const* const b = Buffer(track);
  if (b == nullptr) return;
  long long const i = SampleToIndex(end.Unbias().Sample(), 1);
  if (end.Sample() <= 0) {
    lastAudibleIndex[track] = 0;
  } else if (i > trackSize[track]) {
    lastAudibleIndex[track] = trackSize[track];
  } else {
    // Walks down to the nearest filled byte. If there is none, lastAudibleIndex keeps its old
    // value.
    for (long long k = i; k >= 0; --k)
      if (b[k] != emptyByte) {
        lastAudibleIndex[track] = static_cast<uint32_t>(k);
        break;
      }
  }
}

void WaveFormCache::ResetFirstAudibleIndex(int track, SampleNumber start) {
  unsigned char const* const b = Buffer(track);
  long long const i = SampleToIndex(start.Unbias().Sample(), 1);
  if (i <= 0) {
    if (track >= 0 && track < kTracks) firstAudibleIndex[track] = 0;
    return;
  }
  if (b == nullptr) return;
  for (long long k = i; k < trackSize[track]; ++k)
    if (b[k] != emptyByte) {
      firstAudibleIndex[track] = static_cast<uint32_t>(k);
      break;
    }
}

void WaveFormCache::CheckIntegrity(int track, SampleNumber start, SampleNumber end) {
  unsigned char* const b = Buffer(track);
  if (b == nullptr) return;
  long long const limit = trackSize[track];
  long long i = std::max(0LL, SampleToIndex(start.Unbias().Sample(), 0));
  long long const e = std::min(limit, SampleToIndex(end.Unbias().Sample(), 0));
  if (i > limit) return;
  // Leading empty bytes aren't holes; the repair starts at the first filled byte.
  while (b[i] == emptyByte) {
    if (++i >= limit) return;
  }
  for (; i < e; ++i) {
    if (b[i] != emptyByte) continue;
    int const prev = i > 0 ? b[i - 1] : 0;
    int const next = i + 1 < limit ? b[i + 1] : 0;
    // Two empty bytes together are taken as a real gap and end the repair. A single one gets the
    // mean of its neighbours: 100 and 140 give 120.
    if (next == emptyByte) return;
    b[i] = static_cast<unsigned char>((prev + next) / 2);
  }
}

void WaveFormCache::FillRecordedSpan(int track, SampleNumber start, SampleNumber end) {
  unsigned char* const b = Buffer(track);
  if (b == nullptr || end.Sample() < start.Sample()) return;
  long long const first = std::max(0LL, SampleToIndex(start.Unbias().Sample(), 1));
  long long const last = std::min<long long>(static_cast<long long>(trackSize[track]) - 1,
                                             SampleToIndex(end.Unbias().Sample(), 0));
  long long i = first;
  while (i <= last && b[i] == emptyByte) ++i;
  if (i > last) return;  // no level polled: nothing to go by
  // Each hole takes the level before it, and holes ahead of the first value take that value:
  // empty, 50, empty, 70, empty becomes 50, 50, 50, 70, 70.
  unsigned char held = b[i];
  for (long long j = first; j < i; ++j) b[j] = held;
  for (; i <= last; ++i) {
    if (b[i] == emptyByte)
      b[i] = held;
    else
      held = b[i];
  }
  lastAudibleIndex[track] = std::max(lastAudibleIndex[track], static_cast<uint32_t>(last));
}

// ---- noise floor ----

int WaveFormCache::NoiseFloorThreshold() const { return loHi[0].max; }

void WaveFormCache::NoiseFloorThreshold(int index) {
  if (index < 0 || index > 6) return;
  int const v = kNoiseFloors[index];
  loHi[0].max = v;
  // Level 1 must start right above the new top of level 0 before the refill, or magnitudes would
  // keep stale levels. Index 6 makes 0 to 31 level 0 and leaves level 1 with 32 alone. Bytes
  // already stored are not changed.
  loHi[1].min = v + 1;
  FillPowerTable();
}

// Defined after the tables above, which its construction reads.
WaveFormCache waveFormCache;
