// What the engine tests on the simulated machine share: the storage globals
// a machine build changes, and the engine's timer thread.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "RTXTask.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "engine/RealQD6B.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "tests/support/WaveCacheRestore.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"

namespace enginetest {

// The cluster size, byte ratio and SCSI state, put back for the next test.
struct SavedStorage {
  void Save() {
    bytesPerCluster = FileSystem::BytesPerCluster();
    byteRatio = FileSystem::ByteRatio();
    scsiInit = SCSI::InitFlag();
  }
  void Restore() const {
    FileSystem::BytesPerCluster(static_cast<int>(bytesPerCluster));
    FileSystem::ByteRatio(byteRatio);
    SCSI::InitFlag(scsiInit);
  }

  unsigned long bytesPerCluster = 0;
  int byteRatio = 2;
  int scsiInit = 0;
};

// The machine built from the configuration with the engine's boards up,
// and a new engine on it, installed as the controller installs it.
inline void StartEngine(sim::MachineConfig const& config, RealQD6B** engine) {
  std::string error;
  ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
  ASSERT_EQ(RealQD6B::Init(), 1);
  *engine = new RealQD6B;
  theQD6 = *engine;
  (*engine)->Initialize();
}

// The engine's timer thread, run as a task of its own as the machine does.
// While it runs the test thread is counted: virtual time moves only while
// both wait, so a slow run cannot let the boards or a give-up run ahead of
// what the test sends them. Start and Stop on the test's own thread.
struct EngineTimer {
  void Start(RealQD6B* engine) {
    counted.emplace();
    task = rtxtest::MakeTask("TMR:Test", [engine](RTXTask* self) {
      while (self->StopFlag() == 0) {
        engine->TimerThread();
        RTXTask::Sleep(2);
      }
    });
    ASSERT_EQ(task->Schedule(), B_OK);
  }
  void Stop() {
    if (task != nullptr) {
      delete task;
      task = nullptr;
    }
    counted.reset();
  }

  std::optional<platform::CountedScope> counted;
  RTXTask* task = nullptr;
};

// The engine and the machine under it taken down after a test, the timer
// first so that nothing polls what goes.
inline void TakeDown(EngineTimer& timer, RealQD6B*& engine) {
  timer.Stop();
  if (theQD6 == engine) theQD6 = nullptr;
  delete engine;
  engine = nullptr;
  platform::Clock::Get().SetAutoAdvance(true);
  RealQD6B::Quit();
  sim::Machine::Teardown();
}

}  // namespace enginetest
