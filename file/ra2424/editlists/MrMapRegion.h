// Map regions: runs of consecutive samples of a sound with a buffer that
// holds them. A mapped sound keeps its open regions in first-sample order,
// shares them between the extents that read them and deletes a region when
// its last user lets go.
#pragma once

#include <cstdint>

#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/TwLists.h"

class MrMapRegion : public TwDoublyLinkedListNode {
 public:
  // A region with a buffer of its own (none when there is no memory).
  MrMapRegion(long long first, unsigned long length, unsigned long alignment,
              unsigned long bytesPerSample, unsigned char flag);
  // A region over a shared buffer whose first byte holds sample bufferStart.
  MrMapRegion(long long first, unsigned long length, unsigned long alignment,
              unsigned long bytesPerSample, BufAlloc* buffer, long long bufferStart);
  ~MrMapRegion() override;

  long long GetFirstSampleNum() const { return mFirst; }
  long long GetSampleOffset() const { return mFirst; }
  unsigned long GetLength() const { return mLength; }
  // One past the last sample.
  long long GetLastSampleNum() const { return mFirst + mLength; }
  // The region's first sample in the buffer; null without a buffer.
  unsigned char* GetMapAddress() const;
  unsigned long GetBytesPerSample() const { return mBytesPerSample; }

  uint32_t mUseCount = 1;  // counted by the owning sound

 private:
  long long mFirst;
  long long mBufferStart;
  uint32_t mLength;
  BufAlloc* mBuffer = nullptr;
  [[maybe_unused]] uint32_t mAlignment;
  uint32_t mBytesPerSample;
};

class MrReadMapRegion : public MrMapRegion {
 public:
  // Dirty until read; registers with the sound.
  MrReadMapRegion(long long first, unsigned long length, unsigned long alignment,
                  unsigned long bytesPerSample, MappedSoundData* sound, unsigned char flag);
  ~MrReadMapRegion() override;

  void SetDirty(unsigned char on) { mDirty = on; }
  bool Dirty() const { return mDirty != 0; }
  void SetDontRead(unsigned char on) { mDontRead = on; }
  bool MarkedDontRead() const { return mDontRead != 0; }
  MappedSoundData* GetSound() const { return mSound; }

 private:
  unsigned char mDirty = 1;
  unsigned char mDontRead = 0;
  MappedSoundData* mSound;
  SoundDataRegion* mDataRegion;
};
