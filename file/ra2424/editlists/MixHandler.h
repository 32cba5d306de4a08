// The mixing pipeline of an imported track: the handler reads ahead, the
// mixer sums the two sub-tracks with their gains into the target's sample
// format, the writer appends the blocks to the target sound, each stage on
// its own bounded event server.
#pragma once

#include <cstdint>

#include "file/ra2424/EventServer.h"
#include "file/ra2424/editlists/MrExtent.h"
#include "file/ra2424/editlists/PeGainQueue.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/TrackObj.h"

struct SubTrackMix {
  SubTrackMix() {}
  // Asks the track for both extent lists.
  SubTrackMix(long long start, unsigned long count, SoundData* target, PlayableTrackObj* track,
              unsigned char reverse);
  SubTrackMix(const SubTrackMix&) = delete;
  SubTrackMix& operator=(const SubTrackMix&) = delete;
  ~SubTrackMix();

  int64_t mStart = 0;
  uint32_t mCount = 0;
  SoundData* mTarget = nullptr;
  PlayableTrackObj* mTrack = nullptr;
  MrExtentList* mExtents[2] = {nullptr, nullptr};
  unsigned char mReverse = 0;
};

struct MixWriteEvent {
  MixWriteEvent() {}
  // A zeroed buffer of count samples of the target's size (null when none
  // could be had).
  MixWriteEvent(uint32_t count, SoundData* target);
  MixWriteEvent(const MixWriteEvent&) = delete;
  MixWriteEvent& operator=(const MixWriteEvent&) = delete;
  ~MixWriteEvent();
  unsigned char* GetSamples() const;

  uint32_t mCount = 0;
  SoundData* mTarget = nullptr;
  BufAlloc* mBuffer = nullptr;
};

class MixWriter : public InterfaceServer<MixWriteEvent> {
 public:
  explicit MixWriter(unsigned char pauseFlag);
  ~MixWriter() override;
  void ProcessEvent(MixWriteEvent* block) override;
  uint32_t GetBlocksWritten() const { return mBlocksWritten; }

 private:
  unsigned char mPause;
  std::atomic<uint32_t> mBlocksWritten{0};
};

class MixMixer : public InterfaceServer<SubTrackMix> {
 public:
  explicit MixMixer(unsigned char pauseFlag);
  ~MixMixer() override;
  void ProcessEvent(SubTrackMix* request) override;
  // Neither the mixer nor the writer has work left.
  bool AllDone();
  MixWriter* GetWriter() const { return mWriter; }

  // Adds sub-track i of the request into the block's samples.
  static void MixSubTrack(SubTrackMix* request, int i, MixWriteEvent* block);

 private:
  MixWriter* mWriter;
  unsigned char mPause;
};

class MixHandler : public InterfaceServer<SubTrackMix> {
 public:
  explicit MixHandler(unsigned char pauseFlag = 0);
  ~MixHandler() override;
  void ProcessEvent(SubTrackMix* request) override;
  // Queues one range (waits while 4 are pending).
  void DoMix(long long start, unsigned long count, SoundData* target, PlayableTrackObj* track,
             unsigned char reverse);
  // Polls every 200 ms until the handler, then the mixer and writer, are idle.
  void WaitForCompletion();
  MixMixer* GetMixer() const { return mMixer; }

 private:
  MixMixer* mMixer;
};
