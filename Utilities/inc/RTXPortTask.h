// Tasks whose body waits on a port: a flag that says while the body runs, and
// an end that never leaves the body hanging in a wait on the port.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "RTXCommPort.h"
#include "RTXTask.h"

// Says the body runs for as long as it is in scope.
class RTXPortTaskRunning {
 public:
  explicit RTXPortTaskRunning(std::atomic<bool>& flag) : running(flag) { running.store(true); }
  ~RTXPortTaskRunning() { running.store(false); }
  RTXPortTaskRunning(RTXPortTaskRunning const&) = delete;
  RTXPortTaskRunning& operator=(RTXPortTaskRunning const&) = delete;

 private:
  std::atomic<bool>& running;
};

// Stops the task and waits for its thread. The body may wait on the port,
// whose time-out the timer task counts: it is woken until it has seen the
// flag, also when no tick comes any more.
inline void RTXStopPortTask(RTXTask& task, RTXCommPort* port, std::atomic<bool> const& running) {
  if (task.ID() < 0) return;
  task.StopFlag(1);
  while (running.load() && port != nullptr) {
    port->WakeUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  status_t ignored = 0;
  wait_for_thread(task.ID(), &ignored);
}
