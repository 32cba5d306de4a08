// The machine link's receiver task: turns the line's bytes into frames,
// counts line errors, rephases after an error and notices when the other
// side has gone silent.
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXTask.h"
#include "RTXTimer.h"
#include "link/MorvuLinkPacket.h"

class ErrorTimer;
class RTXCommPort;

class MorvuLinkReceiver : public RTXTask {
 public:
  static constexpr unsigned char kPriority = 115;
  // Ticks a frame's bytes may pause before the frame is dropped.
  static constexpr int kByteWait = 5;
  // The least time such a wait spans with the ticks in their time.
  static constexpr int64_t kPause = (kByteWait - 1) * RTXTimer::kTickMicros;
  // Silence after which the other side is taken as gone.
  static constexpr int64_t kSilence = 5000000;

  explicit MorvuLinkReceiver(RTXCommPort* port);
  ~MorvuLinkReceiver() override;

  void Main() override;
  // One answer of the port (0: the wait ran out); the next wait in ticks
  // (0 without limit).
  int Received(int word);

  ErrorTimer* Errors() const { return errorTimer; }
  MorvuLinkPacket const& Packet() const { return packet; }

 private:
  void Silent();

  RTXCommPort* port;
  ErrorTimer* errorTimer;
  MorvuLinkPacket packet;
  MorvuLinkRephaser rephaser;
  int64_t lastByte = 0;
  bool heard = false;
  std::atomic<bool> running{false};
};
