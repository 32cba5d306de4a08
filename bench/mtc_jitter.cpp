// MIDI time code out on the simulated machine, as the program runs it: the
// sync card's generator raises the quarter-frame interrupt, the
// synchronizer's interrupt thread hands each to the transmitter, and the
// port's tick (with the MIDI receiver waiting on the port, as it always is)
// services the card's UART. Reported for each rate, over N seconds of
// Virtual time (default 60): how late each quarter frame's status byte
// leaves the UART against the generator's ideal grid, median, p99 and
// worst, in microseconds. A quarter frame should leave within one runtime
// tick (3437 us) and the line time of its two bytes.
//
//   bench_mtc_jitter [--seconds N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/uart/RTXUART.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "bench/BenchRuntime.h"
#include "engine/RealQD6B.h"
#include "midi/MIDIReceiver.h"
#include "midi/MIDITransmitter.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"

namespace {

double At(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t const i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = 60;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
      seconds = std::max(1L, std::atol(argv[++i]));
    else
      return bench::Usage(argv[i], argv[0], "[--seconds N]");
  }

  std::string const root = bench::MakeMachineRoot();
  if (root.empty()) return 1;
  bench::AutoAdvancingClock();
  RTXDebug::DebugFlag(0);
  int status = 0;
  {
    platform::CountedScope counted;  // time runs on only while this thread waits too
    bench::StartRuntime(true);
    // The ports first, then the sync card puts its UARTs in their place, as at start-up.
    RTXCommPort::CardUARTHooks(&RTXUART_Init, &RTXUART_Quit);
    RTXCommPort::Init();
    auto chip = sim::spc::InstallClockChip();
    sim::MachineConfig config;
    config.board.cards = 1;
    config.sync.kind = 1;
    std::string error;
    if (sim::Machine::Build(config, &error) != B_OK || RealQD6B::Init() != 1) {
      std::fprintf(stderr, "bench_mtc_jitter: no machine: %s\n", error.c_str());
      status = 1;
    } else {
      RTXCommPort* port = RTXCommPort::GetPort(6, 19, 3, 0, 0);
      if (port != nullptr) port->Reset();
      auto receiver = std::make_unique<MIDIReceiver>(port);
      auto transmitter = std::make_unique<MIDITransmitter>(port);
      receiver->Schedule();
      transmitter->Schedule();
      auto card = sim::spc::InstalledSyncCard();
      Synchronize* sync = theSynchronizer;
      std::printf("MTC quarter frames against the generator's grid, %ld s of Virtual time a rate\n",
                  seconds);
      std::printf("%-12s %8s %10s %10s %10s\n", "rate", "frames", "p50 us", "p99 us", "max us");
      std::fflush(stdout);
      struct Rate {
        int code;
        char const* name;
      } const rates[] = {{0, "24"}, {1, "25"}, {3, "29.97 drop"}, {5, "30"}};
      for (Rate const& r : rates) {
        sync->SetSMPTEOutRate(r.code, 48000);
        sync->SetSMPTEOutForward(1);
        sync->SetSMPTEOutStep(1);
        sync->SetSMPTEOutTime(SMPTE(1, 0, 0, 0, 0, r.code), 1, 1);
        card->TapUart(6, true);
        sync->EnableSMPTEOutInt();
        snooze(seconds * 1'000'000LL);
        sync->DisableSMPTEOutInt();
        snooze(20'000);
        auto const sent = card->UartTapped(6);
        card->TapUart(6, false);
        std::vector<double> late;
        long n = 0;
        for (auto const& [at, byte] : sent) {
          if (byte != 0xF1) continue;
          late.push_back(static_cast<double>(at - card->QuarterFrameInstant(++n)));
        }
        std::printf("%-12s %8zu %10.0f %10.0f %10.0f\n", r.name, late.size(), At(late, 0.5),
                    At(late, 0.99), At(late, 1.0));
        std::fflush(stdout);
        if (late.empty()) status = 1;
      }
      transmitter.reset();
      receiver.reset();
    }
    RTXCommPort::Quit();
    RTXCommPort::CardUARTHooks(nullptr, nullptr);
    RealQD6B::Quit();
    sim::Machine::Teardown();
    chip.reset();
    sim::spc::RemoveClockChip();
    bench::StopRuntime(true);
  }
  platform::Clock::Get().SetAutoAdvance(false);
  platform::Clock::Get().SetReal();
  bench::RemoveMachineRoot(root);
  return status;
}
