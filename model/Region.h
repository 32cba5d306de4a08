// One piece of a track: a run of consecutive samples of one audio file,
// placed at a position on the song's time line (held biased). A track is an
// ordered list of regions; a gap between two regions plays as silence.
//
// Regions exist in large numbers and are made and deleted on several tasks,
// so those made with new come from a pool of fixed-size slots under the
// semaphore "RegionSem". A region made on the stack takes no slot.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "FileID.h"
#include "SampleNumber.h"

class AudioFile;
class FileStream;
class RTXSemaphore;
struct CPlex;

// Above 1: every region made and deleted logs a line; set: the pool logs.
extern int32_t MORVU_regionFlag;

class Region {
 public:
  Region();
  // start is already biased.
  Region(SampleNumber start, FileID file, SampleNumber offset, SampleNumber length);
  Region(Region const& other);
  Region& operator=(Region const& other);
  ~Region();

  // The pool and its semaphore "RegionSem": Init before the first region
  // (the first new does it when nobody has), Quit at the engine's end.
  static void Init();
  static void Quit();
  // Null when no slot can be had (the caller's own failure).
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t size, std::nothrow_t const&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, std::nothrow_t const&) noexcept;
  static int GlobalCount() { return globalCount.load(std::memory_order_relaxed); }
  // Blocks of the pool now and slots per block (1 until Init).
  static int NodeCount();
  static int RegionsPerBlock() { return regionsPerBlock; }

  SampleNumber StartSample() const { return startSample; }
  void StartSample(SampleNumber start) { startSample = start; }
  // start + length - 1: a region covers both ends.
  SampleNumber EndSample() const {
    return SampleNumber(startSample.Sample() + length.Sample() - 1);
  }
  SampleNumber FileOffset() const { return fileOffset; }
  void FileOffset(SampleNumber offset) { fileOffset = offset; }
  SampleNumber Length() const { return length; }
  void Length(SampleNumber n) { length = n; }
  FileID File() const { return file; }
  // The identifier in place (the audio file is not bound again).
  FileID& File() { return file; }
  // Binds the file: the cluster sizes are taken anew.
  void File(FileID const& id);
  ::AudioFile* AudioFile() const { return audioFile; }

  void Mark() { mark = 1; }
  int IsMarked() const { return mark; }
  unsigned long BytesPerCluster() const { return bytesPerCluster; }
  long SamplesPerCluster() const { return samplesPerCluster; }
  unsigned short TempTrack() const { return tempTrack; }
  void TempTrack(unsigned short track) { tempTrack = track; }
  unsigned short TempFade() const { return tempFade; }
  void TempFade(unsigned short fade) { tempFade = fade; }
  // Clears the temporary track and fade only.
  void Reset() { tempTrack = tempFade = 0; }
  void Dump() const;

  // Drops the first n samples; the rest stays where it was on the time line.
  void ShrinkStart(SampleNumber n);
  void ShrinkEnd(SampleNumber n) { length = SampleNumber(length.Sample() - n.Sample()); }
  bool ContainsSample(SampleNumber s) const {
    return startSample.Sample() <= s.Sample() && s.Sample() <= EndSample().Sample();
  }

  // Cluster arithmetic on biased song samples; divisions truncate.
  SampleNumber Sample2Offset(SampleNumber s) const;
  SampleNumber Offset2Sample(SampleNumber o) const;
  long long ClusterOffset(SampleNumber s) const;
  long long StartClusterOffset() const;
  long long ClusterCount() const;
  SampleNumber ClusterStart(SampleNumber s) const;
  SampleNumber ClusterEnd(SampleNumber s) const;
  SampleNumber AudibleClusterStart(SampleNumber s) const;
  SampleNumber AudibleClusterEnd(SampleNumber s) const;
  long long ClusterSamples(SampleNumber s) const;

  // Text record "Region": "StartSample" (unbiased), "FileID", "FileOffset",
  // "RegionLength".
  int Export(FileStream* stream) const;
  int Import(FileStream* stream);
  // Binary record: 44 bytes (12 reserved, start unbiased, file, offset,
  // length, 4 reserved); streams of 32-bit samples hold the older 32 bytes.
  // Record versions 256 and 257 read the same way; others give status 2.
  int Write(FileStream* stream) const;
  int Read(FileStream* stream, int version);

  // A free pool slot: every byte 0xFF.
  void MakeInvalid();
  bool IsInvalid() const;

 private:
  // Samples per cluster for the arithmetic: without a cluster size yet the
  // whole file counts as one cluster (no division by zero).
  long long Spc() const;
  static bool SlotFree(unsigned char const* slot);

  SampleNumber startSample;  // biased
  SampleNumber fileOffset;
  SampleNumber length;
  FileID file;
  ::AudioFile* audioFile = nullptr;
  int32_t mark = 0;
  uint32_t bytesPerCluster = 0;
  int32_t samplesPerCluster = 0;
  uint16_t tempTrack = 0;
  uint16_t tempFade = 0;

  static std::atomic<int32_t> globalCount;  // live regions
  static std::atomic<RTXSemaphore*> allocSem;
  static int32_t regionsPerBlock;
  static CPlex* headNode;
  static CPlex* curNode;
  static int32_t searchIndex;
  static int32_t nodeCount;
};
