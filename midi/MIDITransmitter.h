// MIDI time code out: quarter-frame messages on the MIDI port. The
// synchronizer decides when each is due and which time, rate, direction and
// step apply, through the functions installed in it; a quarter frame the
// port cannot take at once is counted and sent by the task as soon as it can.
#pragma once

#include <cstdint>

#include "RTXTask.h"
#include "midi/Timecode.h"

class RTXCommPort;
class RTXEvent;
class RTXFunctionTimer;

class MIDITransmitter : public RTXTask {
 public:
  // "MIT:MIDITransmitter"; installs the MTC-out functions in the synchronizer.
  explicit MIDITransmitter(RTXCommPort* port);
  ~MIDITransmitter() override;

  void Main() override;

  // ---- for the synchronizer ----
  // A quarter frame is due: sent now when the port takes it, else counted.
  static int SendQframe();
  static int SetMTCOutRate(unsigned char rate);
  static int SetMTCOutFWD();
  static int SetMTCOutREV();
  static int SetMTCOutStep(int step);
  // With `now` 0 the time waits for the start of the next full cycle.
  static int SetMTCOutTime(unsigned char h, unsigned char m, unsigned char s, unsigned char f,
                           unsigned short now);
  // Every runtime tick.
  static void Tick();

  // ---- what is being sent (a copy, under the lock) ----
  static Timecode Current();
  static unsigned char NextByte();
  static int NextByteNumber();
  static int QframesWaiting();
  static int Step();
  static int Direction();
  static int RateType();

 private:
  // The next quarter frame: piece 7 of the time going backward, piece 0 forward.
  static void RestartLocked();
  static void PrepareNextByteToSendLocked();
  static int LoadTimeLocked(unsigned char h, unsigned char m, unsigned char s, unsigned char f);

  RTXCommPort* port;
  RTXFunctionTimer* timer;
};

// The one transmitter; null while there is none.
extern MIDITransmitter* theMIDITransmitter;
