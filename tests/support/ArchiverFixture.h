// The archiver's tests: the runtime's semaphores, events and tasks on the
// Virtual clock (its sleeps pass at once), the storage card with a
// simulated SCSI tape drive at id 4 over a SIMH tape image, and an
// in-memory save volume for the data-set files on their way to and from
// the medium. The archiver task runs on its own thread when a test starts
// it; otherwise the test calls its steps itself.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RTXEvent.h"
#include "tests/support/SimhTape.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/ControllerBusy.h"
#include "tests/support/RecordStreamMemory.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/kernel/Clock.h"
#include "sim/scsi/ScsiTarget.h"
#include "tests/support/CaptureDevice.h"
#include "tests/support/StorageCard.h"

namespace archivertest {

constexpr unsigned kTape = 4;

// The save volume: files by name; a pattern "FOLDER\*.*" removes the
// folder's files.
class SaveVolume : public recordmem::MemoryVolume {
 public:
  int RemoveFile(char const* path) override {
    std::string p = path;
    if (p.size() > 3 && p.compare(p.size() - 3, 3, "*.*") == 0) {
      std::string const prefix = p.substr(0, p.size() - 3);
      for (auto it = files.begin(); it != files.end();)
        it = it->first.compare(0, prefix.size(), prefix) == 0 ? files.erase(it) : std::next(it);
      return 0;
    }
    return files.erase(p) != 0 ? 0 : ERR_FILE_NOT_FOUND;
  }
};

using testsupport::SimhRecords;
using testsupport::TapeData;

inline std::string Shell(std::string const& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// The runtime's events, queues and tasks for the life of the object.
struct RuntimeTasks {
  RuntimeTasks() {
    RTXEvent::Init();
    RTXQueue::Init();
    RTXTask::Init();
  }
  ~RuntimeTasks() {
    RTXTask::Quit();
    RTXQueue::Quit();
    RTXEvent::Quit();
  }
};

// The archiver's queued messages, taken: "line 1|line 2" each.
inline std::vector<std::string> TakeMessages(ArchiverTask& archiver) {
  std::vector<std::string> out;
  while (archiver.MessageCount() > 0) {
    char a[20], b[20];
    archiver.GetMessage(a, b);
    out.push_back(std::string(a) + "|" + b);
  }
  return out;
}

// The archiver's messages taken until one of them is `wanted` (true), or
// for at most 60 s: a task asleep between a medium's polls looks parked
// before the step that gives the message has run.
inline bool MessageComes(ArchiverTask& archiver, std::string const& wanted,
                         std::vector<std::string>* shown) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (true) {
    for (std::string& m : TakeMessages(archiver)) shown->push_back(std::move(m));
    for (std::string const& m : *shown)
      if (m == wanted) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The task parked (between passes) twice in a row: no pass ran in between.
inline bool Settled(ArchiverTask& archiver) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int stable = 0;
  while (std::chrono::steady_clock::now() < end) {
    stable = archiver.Parked() ? stable + 1 : 0;
    if (stable > 3) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The task parked in one of the states, with a deadline.
inline bool ParkedIn(ArchiverTask& archiver, std::initializer_list<int> states) {
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    int const now = archiver.State();
    if (archiver.Parked())
      for (int s : states)
        if (s == now) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class ArchiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("morvu-arc-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    RTXDebug::DebugDevice(&log);
    card.Start(new Storage);
    runtime = std::make_unique<RuntimeTasks>();
  }
  void TearDown() override {
    archiver.reset();
    runtime.reset();
    card.Stop([] { platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kTape)); });
    std::filesystem::remove_all(dir);
  }

  // A tape drive at kTape holding the image (made empty when missing): the
  // simulated machine's drive unless another identity is given.
  static sim::ScsiTarget::Identity SonyTape() {
    sim::ScsiTarget::Identity identity;
    identity.vendor = "SONY";
    identity.product = "SDX-700C";
    return identity;
  }
  void Tape(sim::ScsiTarget::Identity identity = SonyTape(), long long capacity = 1LL << 30) {
    image = (dir / "backup.tap").string();
    if (!std::filesystem::exists(image)) std::ofstream(image, std::ios::binary).flush();
    identity.type = 1;
    identity.removable = true;
    tape = std::make_shared<sim::TapeTarget>(identity, image, capacity);
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kTape), tape), B_OK);
    SCSI::Init();
    ASSERT_NE(SCSI::Device(kTape), nullptr);
  }

  // The archiver on the tape drive (or no device), its save volume the
  // in-memory one; scheduled when asked.
  void Make(int device = static_cast<int>(kTape), bool schedule = true) {
    archiver = std::make_unique<ArchiverTask>();
    archiver->SaveVolume(&save);
    if (device >= 0) archiver->Device(device);
    if (schedule) {
      ASSERT_EQ(archiver->Schedule(), B_OK);
    }
  }

  // Waits until the task is parked (between passes), with a deadline.
  bool Settle() { return Settled(*archiver); }
  bool WaitForState(int s) { return ParkedIn(*archiver, {s}); }

  std::vector<std::string> Messages() { return TakeMessages(*archiver); }
  bool Logged(std::string const& text) { return log.Text().find(text) != std::string::npos; }

  std::filesystem::path dir;
  std::string image;
  std::shared_ptr<sim::TapeTarget> tape;
  testsupport::StorageCard card;
  std::unique_ptr<RuntimeTasks> runtime;
  testsupport::CaptureDevice log;
  SaveVolume save;
  std::unique_ptr<ArchiverTask> archiver;
};

// The LCD messages the background task manager leaves for the dialogs,
// "LINE1|LINE2" (no second line: "PRESS ANY BUTTON").
class LcdMessages : public ControllerBusy {
 public:
  LcdMessages() { ControllerBusy::Install(this); }
  ~LcdMessages() override { ControllerBusy::Install(nullptr); }
  void Message(char const* line1, char const* line2, int) override {
    std::lock_guard<std::mutex> g(lock);
    shown.push_back(std::string(line1) + "|" + (line2 != nullptr ? line2 : "PRESS ANY BUTTON"));
  }
  std::vector<std::string> Shown() {
    std::lock_guard<std::mutex> g(lock);
    return shown;
  }

 private:
  std::mutex lock;
  std::vector<std::string> shown;
};

}  // namespace archivertest
