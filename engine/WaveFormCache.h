// The overview of every track's waveform that the display draws: one level
// byte per 512 samples of the song's time line (0 to 254 a peak on a
// logarithmic scale, 255 no audio there), and per track an overview of the
// edit clipboard and of what a move carries. The recording engine fills it
// from the overview files and from the live peaks; every edit mirrors itself
// here so the display never rereads audio.
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"
#include "CByteArray.h"
#include "SampleNumber.h"
#include "file/filelib/records/WaveLevel.h"

class WaveFormCache {
 public:
  static constexpr int kTracks = BaseChannelMask::kTracks;
  static constexpr unsigned char kNoData = 0xFF;
  static constexpr int kZoomSteps = 8;
  static constexpr int kScratchBytes = 12288;

  WaveFormCache(int numTracks = 24, int tall = 0);
  virtual ~WaveFormCache();
  WaveFormCache(WaveFormCache const&) = delete;
  WaveFormCache& operator=(WaveFormCache const&) = delete;

  // The display's initialisation: the tracks served and the display-height
  // tables of the resolution (tall: 1024 x 768).
  void Configure(int numTracks, int tall);

  // ---- memory and state ----
  // Sizes the buffers by the installed memory (clusters is not used) and
  // creates them; returns MORVU_grafixWaveFlag afterwards.
  int AllocateTrackBuffers(unsigned long clusters, unsigned long bytesPerCluster, int memoryMode);
  // The bytes a track's buffer gets in that memory mode.
  static unsigned long TrackBytes(int memoryMode, int numTracks);
  // Readies the pages a Reset of buffers of that mode sets the tracks from,
  // on a thread of its own: the first project load then need not write them.
  void PrepareReset(int memoryMode) const;
  void AllocateTrackBuffers();
  void DeleteTrackBuffers();
  void MakeInactive();
  int Active() const { return active; }
  int TrackBuffers() const { return trackBuffersFlag; }
  int IsValidWaveTrack(int track) const { return !active || Buffer(track) != nullptr; }
  void Reset(int track);
  void Reset();
  int NeedToSave() const { return needToSave; }
  void NeedToSave(int flag) { needToSave = flag; }
  unsigned long BytesPerTrack() const { return bytesPerTrack; }

  // How much memory the machine has; the tests put their own machine here.
  static unsigned long (*installedMemory)();

  // ---- index arithmetic (no unbiasing) ----
  static long long SampleToIndex(long long p, int round) {
    return round != 0 ? (p + 256) / 512 : p / 512;
  }
  static long long SampleToIndexRoundModulo(long long p, long long modulo) {
    return ((p + 256) % modulo) / 512;
  }
  static long long SampleOffset(long long p) {
    long long const r = p - 512 * (p / 512);
    return r > 255 ? r - 512 : 512 - r;
  }
  static long long IndexToSample(long long i) { return i * 512; }
  static long long WaveSamplesPerCluster(long long samples) { return samples / 512 + 1; }
  unsigned long WaveBytesPerCluster() const { return waveBytesPerCluster; }
  // The save volume's cluster size, when the engine mounts.
  void WaveBytesPerCluster(unsigned long bytesPerCluster);
  int TrackSize(int track) const { return Buffer(track) != nullptr ? int(trackSize[track]) : 0; }
  unsigned char* TrackWaveData(int track) { return Buffer(track); }
  // Null outside the buffer.
  unsigned char* TrackWaveData(int track, int index);
  unsigned char* GetWaveDataBuf(unsigned index, int track) {
    return TrackWaveData(track, static_cast<int>(index));
  }

  // ---- recording ----
  void SetCurSampleIndex(SampleNumber p);
  void SetCurSampleIndex(SampleNumber p, int track);
  void SetAutoPunchInOut(int on, SampleNumber in, SampleNumber out);
  void AutoPunchInOut(int on) { autoPunchFlag = on; }
  // A live peak magnitude (0 to 32768) of a recording track.
  void SetWaveAmp(int magnitude, unsigned index, int track);

  // ---- reading for the display ----
  // The display height of the byte at the facade's vertical zoom.
  int GetWaveAmp(unsigned index, int track) const;
  int GetClipWaveAmp(unsigned index, int track) const;
  int GetWaveAmp(unsigned index, int track, unsigned span) const;
  // The level of a magnitude.
  int GetWaveAmp(int magnitude) const { return Level(magnitude); }
  int HasWaveAmp(unsigned index, int track) const;
  // The display height of a level at a zoom step (0 to 7).
  static int Height(int zoom, int level);

  // ---- edits ----
  void EraseWaveData(unsigned track, unsigned start, unsigned count);
  void CutWaveData(unsigned track, unsigned start, int count);
  void SlipWaveData(unsigned track, unsigned index, int delta, bool moveTail);
  void MoveWaveData(int dstTrack, int srcTrack, int dstIndex, int srcIndex, int count, int viaCopy,
                    int raiseLast);
  void MoveAllWaveData(SampleNumber delta);
  void CopyWaveData(unsigned dstTrack, unsigned srcTrack, unsigned dstIndex, unsigned srcIndex,
                    unsigned count);
  void PasteWaveData(unsigned track, CByteArray* src, unsigned dstIndex, unsigned srcIndex,
                     unsigned count);
  void PasteXFadeWaveData(unsigned track, unsigned char* src, int dstIndex, unsigned srcIndex,
                          unsigned count);
  // count bytes of the track (or its clipboard) from index on; a negative
  // index is clipped, the skipped bytes of dst left as they are.
  void GetWaveData(unsigned char* dst, int track, int index, int count, int fromClipboard);
  void GainChangeWaveData(unsigned track, unsigned start, int count, bool fadeIn, unsigned skip);
  void GainChangeWaveBuffer(unsigned char* buf, unsigned start, int count, bool fadeIn);
  void GainChangeWaveDataX(unsigned track, unsigned start, int count, double startDb, double endDb,
                           unsigned partner);
  void XFadeWaveDataBuffers(unsigned char* src, unsigned srcIndex, unsigned char* dst, int count,
                            unsigned dstIndex, bool reverse);
  void CrossfadeWaveData(unsigned track, unsigned outIndex, unsigned inIndex, int count);
  CByteArray& WaveClipboard(int track) { return waveClipboard[Clamp(track)]; }
  CByteArray& WaveMoveClipboard(int track) { return waveMoveClipboard[Clamp(track)]; }
  unsigned char* WaveClipboard(int track, int index);
  unsigned char* WaveXInFadeDown() { return xInFadeDown; }
  unsigned char* WaveXOutFadeUp() { return xOutFadeUp; }

  // ---- audio search ----
  int IsAudible(SampleNumber p, int track) const;
  int FindAudible(SampleNumber* p, int track, int forward, SampleNumber limit) const;
  int FindSilence(SampleNumber* p, int track, int forward, SampleNumber limit) const;
  int LastAudibleIndex(int track) const { return int(lastAudibleIndex[Clamp(track)]); }
  int FirstAudibleIndex(int track) const { return int(firstAudibleIndex[Clamp(track)]); }
  void ResetLastAudibleIndex(int track, SampleNumber end);
  void ResetFirstAudibleIndex(int track, SampleNumber start);
  void CheckIntegrity(int track, SampleNumber start, SampleNumber end);
  // A take just recorded from start to end: its blocks that no level poll
  // reached (before the first poll, past the last, or a gap longer than a
  // poll fills) hold the nearest level polled before them (the first one
  // for the head), so its overview covers the whole take.
  void FillRecordedSpan(int track, SampleNumber start, SampleNumber end);

  // ---- noise floor ----
  // The magnitude at and below which a span reads as silence.
  int NoiseFloorThreshold() const;
  // Selects one of the seven noise floors (0 to 6; 2 is the default).
  void NoiseFloorThreshold(int index);

  static MinMaxWave const& LoHi(int level);

 private:
  static int Clamp(int track) { return track < 0 ? 0 : track >= kTracks ? kTracks - 1 : track; }
  unsigned char* Buffer(int track) const {
    return track >= 0 && track < numTracks && track < kTracks ? trackData[track] : nullptr;
  }
  static int Level(long long magnitude);
  static void FillPowerTable();
  int Find(SampleNumber* p, int track, int forward, SampleNumber limit, bool audible) const;

  // A mount allocates on the controller's task while the engine's timer
  // thread asks whether the cache is active.
  std::atomic<int> active{0};
  unsigned long waveBytesPerCluster = 128;
  uint32_t curSampleIndex = 0;
  unsigned char emptyByte = kNoData;
  uint32_t autoPunchInIndex = 0;
  uint32_t autoPunchOutIndex = 0;
  int autoPunchFlag = 0;
  int trackBuffersFlag = 0;
  int numTracks = 24;
  unsigned long bytesPerTrack = 0;
  int needToSave = 0;
  int32_t trackArea[kTracks] = {};
  unsigned char* trackData[kTracks] = {};
  uint32_t trackRecIndex[kTracks] = {};
  uint32_t lastAudibleIndex[kTracks] = {};
  uint32_t firstAudibleIndex[kTracks] = {};
  uint32_t trackSize[kTracks] = {};
  CByteArray waveClipboard[kTracks];
  CByteArray waveMoveClipboard[kTracks];
  unsigned char xInFadeDown[kScratchBytes] = {};
  unsigned char xOutFadeUp[kScratchBytes] = {};
};

// The one cache; the display's initialisation configures it.
extern WaveFormCache waveFormCache;
