// The timecode tape the chase tests roll on the simulated sync card, and the
// board's position against it.
#pragma once

#include <memory>

#include "SampleNumber.h"
#include "engine/RealQD6B.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/SyncCard.h"
#include "sim/t31/Board.h"

namespace chasetest {

constexpr int kFps = 30;  // rate code 5, non-drop
constexpr double kSamplesPerFrame = 48000.0 / kFps;
constexpr long kStart = 3600L * kFps;  // 01:00:00:00

class ChaseTape {
 public:
  static long long Now() { return platform::Clock::Get().Now(); }
  void Roll(double speed, long frame = kStart) {
    tapeSpeed = speed;
    tapeFrame = frame;
    tapeStart = Now();
    card->StartTimecode(frame, kFps, speed);
  }
  // The tape's own timecode position now, in samples.
  double Tape() const {
    return (tapeFrame + (Now() - tapeStart) * kFps * tapeSpeed / 1e6) * kSamplesPerFrame;
  }
  // The board's position now, against the song's zero.
  double Board() {
    unsigned long counter = 0;
    engine->ReadCounter(&counter);  // brings the board up to now
    return static_cast<double>(sim::t31::InstalledBoard(0)->Position() - SampleNumber::kBias);
  }
  double Error() { return Tape() - Board(); }

  std::shared_ptr<sim::spc::SyncCard> card;
  RealQD6B* engine = nullptr;
  double tapeSpeed = 1;
  long tapeFrame = 0;
  long long tapeStart = 0;
};

}  // namespace chasetest
