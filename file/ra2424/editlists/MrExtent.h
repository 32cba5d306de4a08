// Extents: runs of samples a track hands to the mixer, either silence or a
// stretch of one sound read into a buffer of its own; an extent list covers
// one time range of one sub-track. Samples are worked on the 24-bit scale:
// a 16-bit sample s counts as s * 256. Also the 24-to-16-bit dither.
#pragma once

#include <cstdint>

#include "file/ra2424/TwLists.h"

class SoundData;
class BufAlloc;

enum ReadSyncRequestType : int32_t {
  kReadIfDirtyAndWanted = 0,
  kReadIfDirty = 1,
  kMarkNotToRead = 2,
};

class MrExtent : public TwDoublyLinkedListNode {
 public:
  MrExtent(unsigned long length, long long offset)
      : mLength(static_cast<uint32_t>(length)), mReadOffset(offset) {}
  ~MrExtent() override {}

  virtual unsigned long GetLengthInBytes() { return mLength * GetSampleSizeInBytes(); }
  virtual const unsigned char* GetReadAddress() = 0;
  virtual long long GetReadOffset() { return mReadOffset; }
  virtual void ReadSync(ReadSyncRequestType) {}
  virtual bool IsSilenceExtent() { return false; }
  virtual int32_t GetEndianType() { return 0; }
  virtual int32_t GetSampleSizeType() { return 1; }
  virtual unsigned long GetSampleSizeInBytes() { return 2; }
  // On the 24-bit scale.
  virtual long GetSampleVal(unsigned long) { return 0; }

  unsigned long GetLength() const { return mLength; }
  void SetReverse(unsigned char on) { mReverse = on; }
  unsigned char IsReversed() const { return mReverse; }

  // Sample index's bytes, little-endian, into out (zeros without a buffer).
  void LoadSampleBuff(unsigned char* out, unsigned long index);
  static long GetSampValFromBuff(const unsigned char* buffer, unsigned long bytesPerSample);
  static void SetSampValInBuff(unsigned char* buffer, long value, unsigned long bytesPerSample,
                               bool dither);
  // Copies the sample's bytes so the copy is little-endian.
  static void LoadSampleBuffUtil(unsigned char* out, const unsigned char* in, unsigned long bytes,
                                 int32_t endian);
  static void SwapSamples(unsigned char* buffer, unsigned long count, unsigned long bytesPerSample);
  static void CheckEndian(unsigned char* buffer, unsigned long count, unsigned long bytesPerSample,
                          int32_t endian);

 protected:
  uint32_t mLength;
  long long mReadOffset;
  unsigned char mReverse = 0;
};

class MrSilenceExtent : public MrExtent {
 public:
  explicit MrSilenceExtent(unsigned long length) : MrExtent(length, 0) {}
  const unsigned char* GetReadAddress() override { return nullptr; }
  bool IsSilenceExtent() override { return true; }
};

class MrReadMapRegion;
class MappedSoundData;

// A stretch of a sound held in one of the sound's map regions: length
// samples from offset samples into the region. Without a mapped buffer it
// reads as silence; deleting it gives back its use of the region.
template <class Region>
class MrSoundDataExtent : public MrExtent {
 public:
  MrSoundDataExtent(MappedSoundData* sound, Region* region, unsigned long length, long long offset)
      : MrExtent(length, offset), mRegion(region), mSound(sound) {}
  ~MrSoundDataExtent() override;
  unsigned long GetLengthInBytes() override { return mLength * GetSampleSizeInBytes(); }
  const unsigned char* GetReadAddress() override;
  long long GetReadOffset() override;
  bool IsSilenceExtent() override { return GetReadAddress() == nullptr; }
  int32_t GetEndianType() override;
  int32_t GetSampleSizeType() override;
  unsigned long GetSampleSizeInBytes() override;
  Region* GetRegion() const { return mRegion; }

 protected:
  Region* mRegion;
  MappedSoundData* mSound;
};

class MrUserSoundExtent : public MrSoundDataExtent<MrReadMapRegion> {
 public:
  using MrSoundDataExtent<MrReadMapRegion>::MrSoundDataExtent;
  // Fills the region's buffer from the sound when it is dirty.
  void ReadSync(ReadSyncRequestType kind) override;
  long GetSampleVal(unsigned long index) override;
};

class MrExtentList : public TwDoublyLinkedList {
 public:
  // Reversed extents go to the head.
  void PutExtent(MrExtent* extent, unsigned char where);
  MrExtent* FirstExtent() const { return static_cast<MrExtent*>(Head()); }
  MrExtent* GetNextExtent(MrExtent* extent) const {
    return static_cast<MrExtent*>(extent->GetNext());
  }
  bool ContainsAnySoundExtent();
  void PrintExtentList();
  void ReadSync(ReadSyncRequestType kind);
  unsigned long long TotalLength() const;
};

// 24-bit values rounded to 16 bits within each pair of codes, the upper code
// chosen with triangular probability; the same sequence on every run.
class Dither24To16 {
 public:
  Dither24To16();
  long Dither(long value);
  // 0 to 510, triangular; one 32-bit word serves two calls.
  unsigned long GenNumber();

 private:
  void Isaac();
  void RandInit();

  uint32_t mRandCnt = 0;
  uint32_t mRandRsl[16] = {};
  uint32_t mRandMem[16] = {};
  uint32_t mA = 0, mB = 0, mC = 0;
  bool mHalfPending = false;
  uint16_t mLowHalf = 0;
};

// The process-wide dither, used by the mixer thread only.
long DitherAudio(long value);
