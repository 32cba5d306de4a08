// A key pressed on the simulated front panel until the receiver hands its
// press event on (median and p99), and the interval at which the LCD text
// reaches the panel; the transmitter and receiver run as their own tasks on
// a real pseudo-terminal. Both should stay within one transmitter cycle
// (the model's bytes plus 36 ms) and one poll.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRuntime.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "platform/kernel/Clock.h"
#include "platform/serial/SerialPort.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"
#include "rembus/RemoteBusTransmitter.h"
#include "sim/clock/ClockDriver.h"
#include "sim/panel/Panel.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex gLock;
std::condition_variable gArrived;
unsigned gType = 0, gButton = 0;

int OnEvent(unsigned type, unsigned button, unsigned, unsigned, int) {
  std::lock_guard<std::mutex> guard(gLock);
  gType = type;
  gButton = button;
  gArrived.notify_all();
  return 1;
}

bool AwaitKey(unsigned type, unsigned button) {
  std::unique_lock<std::mutex> lock(gLock);
  bool const ok = gArrived.wait_for(lock, std::chrono::seconds(5),
                                    [&] { return gType == type && gButton == button; });
  gType = gButton = 0;
  return ok;
}

double At(std::vector<double>& v, double p) {
  std::sort(v.begin(), v.end());
  size_t const i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void BM_PanelKeyToEvent(benchmark::State& state) {
  bench::RealClockQuiet();
  bench::StartRuntime(true);
  {
    sim::Panel panel;
    auto* device = new BSerialPort;
    device->SetFlowControl(0);
    if (!panel.Ok() || device->Open(panel.SlavePath().c_str()) <= 0) {
      state.SkipWithError("no pseudo-terminal");
      delete device;
    } else {
      device->SetDataRate(B_57600_BPS);
      device->SetBlocking(true);
      device->SetTimeout(2'000'000);
      RTXSimpleCommPort port(device);
      Display display(nullptr);
      display.Lcd()->WriteString(0, 0, "LATENCY", 0);
      REMBUS_EventHook(OnEvent);
      panel.Start();
      auto* tx = new RemoteBusTransmitter(&port);
      auto* rx = new RemoteBusReceiver(&port);
      tx->Schedule();
      rx->Schedule();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the remote is detected

      std::mt19937 random(19);
      std::vector<double> millis;
      unsigned const lcdBefore = panel.Packets(0xD2);
      auto const start = Clock::now();
      for (auto _ : state) {
        // Presses fall anywhere in the cycle.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        state.ResumeTiming();
        auto const t0 = Clock::now();
        panel.Press(1);
        if (!AwaitKey(1, 1)) {
          state.SkipWithError("the press never arrived");
          break;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        state.PauseTiming();
        panel.Release(1);
        AwaitKey(2, 1);
        state.ResumeTiming();
      }
      double const elapsed =
          std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      unsigned const lcd = panel.Packets(0xD2) - lcdBefore;
      if (!millis.empty()) {
        state.counters["p50_ms"] = At(millis, 0.5);
        state.counters["p99_ms"] = At(millis, 0.99);
      }
      if (lcd != 0) state.counters["lcd_refresh_ms"] = elapsed / lcd;
      REMBUS_EventHook(nullptr);
      delete rx;
      delete tx;
      panel.Stop();
    }
  }
  bench::StopRuntime(true);
}

BENCHMARK(BM_PanelKeyToEvent)->UseRealTime()->Iterations(150)->Unit(benchmark::kMillisecond);

}  // namespace

MORVU_BENCHMARK_MAIN()
