// The mixing pipeline of an imported track: the handler reads ahead, the
// mixer computes, the writer writes, each on its own bounded event server.
#pragma once

#include <cstdint>

#include "file/ra2424/EventServer.h"
#include "file/ra2424/SoundData.h"

struct SubTrackMix {
  int64_t mStart = 0;
  uint32_t mCount = 0;
  SoundData* mTarget = nullptr;
  unsigned char mReverse = 0;
};

struct MixWriteEvent {
  uint32_t mCount = 0;
  SoundData* mTarget = nullptr;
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

 private:
  MixWriter* mWriter;
  unsigned char mPause;
};

class MixHandler : public InterfaceServer<SubTrackMix> {
 public:
  explicit MixHandler(unsigned char pauseFlag = 0);
  ~MixHandler() override;
  void ProcessEvent(SubTrackMix* request) override;
  // Polls every 200 ms until the handler, then the mixer and writer, are idle.
  void WaitForCompletion();
  MixMixer* GetMixer() const { return mMixer; }

 private:
  MixMixer* mMixer;
};
