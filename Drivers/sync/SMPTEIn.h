// The timecode reader and generator of the sync processor card. The card
// hands over every decoded frame (ten bytes and a status word) on its
// interrupt thread; the reader keeps the current time with its direction,
// speed, drop-frame and colour-frame flags, the rate it counts, continuity
// against the expected rate, and the trigger that latches a chosen frame.
#pragma once

#include <cstdint>

#include "RTXTimer.h"

class RunningAverage;
class RTXSemaphore;

// Clock chip and timecode details in the log.
extern int32_t MORVU_pb9DebugFlag;

// Takes the reader's faults off the interrupt thread: they are collected
// here and cleared on the timer task.
class DelayedError : public RTXTimer {
 public:
  enum : unsigned long {
    kInvalidIn = 0x01,
    kBankSwap = 0x02,
    kInvalidForwardSync = 0x04,
    kInvalidReverseSync = 0x08,
    kOutOfRange = 0x10,
    kDiscontinuous = 0x20,
    kMixedDropBit = 0x40,
    kDirChange = 0x200,
  };

  DelayedError() : RTXTimer(0, 0) {}
  ~DelayedError() override;
  void Tick() override { pending = 0; }

  void Report(unsigned long bits);
  void InvalidIn() { Report(kInvalidIn); }
  void BankSwap() { Report(kBankSwap); }
  void InvalidSync(unsigned short word, unsigned char forward);
  void OutOfRange() { Report(kOutOfRange); }
  void Discontinuous(unsigned long lastSecond, unsigned char lastFrame, unsigned long second,
                     unsigned char frame);
  void MixedDropBit() { Report(kMixedDropBit); }
  void DirChange() { Report(kDirChange); }

  unsigned long Pending() const { return pending; }
  unsigned short LastSyncWord() const { return syncWord; }

 private:
  uint32_t pending = 0;
  uint16_t syncWord = 0;
  uint32_t lastSecond = 0, second = 0;
  uint8_t lastFrame = 0, frame = 0;
};

class SMPTEIn {
 public:
  SMPTEIn();
  ~SMPTEIn();
  SMPTEIn(SMPTEIn const&) = delete;
  SMPTEIn& operator=(SMPTEIn const&) = delete;

  void Init();
  void ResetFreewheel();
  void Reset();

  // 0 for a decoded frame, 1 for a rejected one.
  int HandleFrameInterrupt(long long time, unsigned long status, unsigned char* data);

  RTXSemaphore* GetSMPTEInSem() { return sem; }
  int GetSMPTEInRate() const { return decodedRate; }
  void SetSMPTEInRate(int rate) { expectedRate = rate; }
  void SetTrigState(unsigned char state) { trigState = state; }
  void ClearTrigHit() { trigHit = 0; }
  unsigned char GetTrigHit() const { return trigHit; }
  long long GetSysTimeStamp() const { return sysTime; }
  long long GetPrevSysTimeStamp() const { return prevSysTime; }
  unsigned char GetDirection() const { return direction; }
  // Hours, minutes, seconds, frames as the bytes of one word, in that order.
  unsigned long GetCurrentSMPTEInTime();
  unsigned long GetLatchSMPTEInTime() const;
  unsigned short GetValidSpeedFlag() const { return validSpeed; }
  unsigned short GetColorFrameFlag() const { return colorFrame; }
  unsigned short GetDropFrameFlag() const { return dropFrame; }

  void ResetConsecutiveFramesCount() { consecutive = 0; }
  long ConsecutiveFramesCount() const { return consecutive; }
  int ConsecutiveFrameErrors() const { return consecutive < 0 ? 1 : 0; }
  void AddNonConsecutiveFrame() { consecutive = consecutive < 0 ? consecutive - 1 : -1; }
  int AddConsecutiveFrame();

  // The reader's fault collector (one for the process).
  static DelayedError& Errors();

 private:
  void Latch();

  RunningAverage* average;
  uint8_t current[4] = {};
  uint8_t latched[4] = {};
  uint16_t colorFrame = 0, dropFrame = 0, validSpeed = 0;
  uint8_t direction = 2;
  long long sysTime = 0, prevSysTime = 0;
  uint8_t trigState = 0, trigHit = 0;
  int32_t expectedRate = -1;
  int32_t decodedRate = -1;
  RTXSemaphore* sem;
  int32_t consecutive = 0;
};

class SMPTEOut {
 public:
  int HandleFrameInterrupt() { return 1; }
  // A nonzero boundary loads the time at the next frame boundary and resets
  // the generator; zero queues it behind the running time. Without the
  // card's timecode output, that answer.
  int SetTime(unsigned char hours, unsigned char minutes, unsigned char seconds,
              unsigned char frames, unsigned short boundary);
};
