// A link slave for the fuzz targets: a controller in Virtual time over an
// engine without a board, the link on as a slave, taking one frame after
// another as its link task runs a packet off the line. Each command must
// come back with a result while time runs and leave the slave able to take
// the next one.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Controller.h"
#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "engine/QD6.h"
#include "fuzz/FuzzRuntime.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTask.h"
#include "link/MorvuLinkTransmitter.h"
#include "tests/support/FramePort.h"
#include "model/Prefs.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "rembus/Display.h"
#include "sim/clock/ClockDriver.h"

namespace linkfuzz {

// Ticks a command may take; the longest waits of a slave's commands (a
// state save, the engine's cue) end well within them.
constexpr int kTickLimit = 20000;

// An engine with no board and no volumes.
class NoBoard : public QD6 {
 public:
  void Initialize() override {}
  FileVolume* SaveVolume() const override { return nullptr; }
  FileVolume* Volume(int) const override { return nullptr; }
  void TimerThread() override {}
  void Tick() override {}
};

void Settle() {
  if (!platform::Clock::Get().WaitIdle()) std::abort();
}

void StepTick() {
  platform::Clock::Get().Step(RTXTask::kTickMicros);
  Settle();
}

// Runs the call on a thread of its own while the clock moves; a call that
// does not return within the limit has hung the link task.
template <class F>
void WhileTimeRuns(F call) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    call();
    done = true;
  });
  int ticks = 0;
  while (!done.load() && ticks++ < kTickLimit) StepTick();
  if (!done.load()) {
    std::fprintf(stderr, "the link task hangs in a command\n");
    std::abort();
  }
  t.join();
}

struct Slave {
  Slave() {
    root = fuzzsupport::StartVirtualRuntime("link");
    Settle();
    theQD6 = new NoBoard;
    audio = std::make_unique<Audio>();
    controller = new Controller;
    display = std::make_unique<Display>(nullptr);
    controller->Prefs()->AutoPunchFlag(0);
    controller->Prefs()->AutoMarkInOutFlag(0);
    if (controller->Schedule() != B_OK) std::abort();
    Settle();
    link = std::make_unique<MorvuLinkTask>();
    tx = std::make_unique<MorvuLinkTransmitter>(&port);
    On();
  }
  ~Slave() { std::filesystem::remove_all(root); }

  // The link on as a slave with its unit number; again after a command
  // that turned it off or changed the unit's role.
  void On() {
    if (controller->MorvuLinkFlag() == 0) {
      std::atomic<int> result{-1};
      WhileTimeRuns([&] { result = controller->MorvuLinkFlag(1, 0); });
    }
    if (!link->IsSlave()) link->SelectSlaveMode();
  }

  void Run(uint8_t const* data, size_t size) {
    MorvuLinkPacket sent(1, size > 0 ? data[0] : 0);
    size_t const n = size > 1 ? std::min<size_t>(size - 1, MorvuLinkPacket::kMaxLength - 2) : 0;
    if (n > 0) sent.SetData(data + 1, static_cast<int>(n));
    sent.ComputeChecksum();
    if (sent.ErrorFlag() != 0) std::abort();
    Deliver(sent);
  }

  // Runs one well-formed frame as the link task does.
  void Deliver(MorvuLinkPacket sent) {
    // The link task's copy of what the dispatcher handed on; the bytes past
    // the frame hold what a longer frame before left there.
    MorvuLinkPacket received;
    for (int i = 0; i < MorvuLinkPacket::kMaxLength + 2; ++i)
      received.Data()[i] = static_cast<unsigned char>(0xA5);
    for (int i = 0; i < sent.PacketSize(); ++i) received.Data()[i] = sent.Data()[i];
    WhileTimeRuns([&] {
      int const result = link->ProcessPacket(received);
      link->Status(result != 0 ? MorvuLinkTask::kFailed : MorvuLinkTask::kDone);
    });
    // What the slave queued for sending goes out on the test port.
    RTXMessage m{};
    while (tx->Queue()->ReceiveMessage(m, -1) == 0) tx->Turn(MorvuLinkTransmitter::PacketOf(m));
    port.bytes.clear();
    On();
  }

  std::string root;
  std::unique_ptr<Audio> audio;
  Controller* controller = nullptr;
  std::unique_ptr<Display> display;
  linktest::FramePort port;
  std::unique_ptr<MorvuLinkTask> link;
  std::unique_ptr<MorvuLinkTransmitter> tx;
};

}  // namespace linkfuzz
