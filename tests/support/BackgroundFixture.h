// The background task manager's tests: the display's background-task area
// as the jobs leave it, and host volumes with the storage bus an optical
// drive answers on.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/VolumeFixture.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/storage/VolumeTable.h"
#include "sim/scsi/ScsiTarget.h"

namespace archivertest {

// The display's background-task area: its two lines, every text in order
// and the second line's texts apart.
class TaskArea : public GrafixView {
 public:
  void BackgroundTaskMsg(int line, char const* text) override {
    lines[line & 1] = text;
    shown.push_back(text);
    if ((line & 1) == 1) secondLines.push_back(text);
    if (onLine) onLine(text);
  }
  int BackgroundTaskPercent() const override { return percent; }
  void BackgroundTaskPercent(int p) override { percent = p; }
  int BackgroundTaskLCDOnFlag() const override { return on; }
  void BackgroundTaskLCDOnFlag(int f) override { on = f; }
  std::string lines[2];
  std::vector<std::string> shown;
  std::vector<std::string> secondLines;
  int percent = -1;
  int on = 0;
  std::function<void(std::string const&)> onLine;
};

// A new manager, no job shown yet and no disc burning.
inline std::unique_ptr<BackgroundTaskManager> NewManager() {
  auto manager = std::make_unique<BackgroundTaskManager>();
  BackgroundTaskManager::Status(0);
  DVD_status = 0;
  return manager;
}

// A job queued as the dialogs queue it, watched, and waited for: the status
// it ended with (cleared for the next job), -1 when it did not end within
// a minute.
inline int RunWatched(BackgroundTaskManager& manager, uint32_t code, uint32_t second = 0) {
  BackgroundTaskManager::Status(BackgroundTaskManager::kWatched);
  manager.QueueEvent(MorvuEvent(code, second));
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    int const s = BackgroundTaskManager::Status();
    if (s == BackgroundTaskManager::kCompleted || s == BackgroundTaskManager::kFailed) {
      BackgroundTaskManager::Status(0);
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// Host volumes under the machine root (home/src made), the storage bus, the
// display and the runtime's tasks; the manager is the test's to make. The
// drive at kDrive is let go at the end.
class BackgroundVolumeTest : public voltest::VolumeTest {
 protected:
  static constexpr unsigned kDrive = 8;

  void SetUp() override {
    platform::VolumeTable::ResetForTest();
    unsetenv("MORVU_HOST_VOLUMES");
    VolumeTest::SetUp();
    runtime = std::make_unique<RuntimeTasks>();
    storage = new Storage;
    theStorage = storage;
    cardCount = 1;
    grafix = std::make_unique<Grafix>();
    aViVarovi = &area;
    std::filesystem::create_directories(root + "/home/src");
    fs->MountAllHostVolumes();
  }
  void MakeManager() { manager = NewManager(); }
  void TearDown() override {
    manager.reset();
    fs->DelEntry(fs->FileCopyList(), nullptr, 1);
    fs->DelEntry(fs->FileBurnList(), nullptr, 1);
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kDrive));
    aViVarovi = nullptr;
    theStorage = nullptr;
    delete storage;
    cardCount = 0;
    grafix.reset();
    runtime.reset();
    VolumeTest::TearDown();
  }

  Storage* storage = nullptr;
  std::unique_ptr<RuntimeTasks> runtime;
  std::unique_ptr<Grafix> grafix;
  TaskArea area;
  LcdMessages messages;
  std::unique_ptr<BackgroundTaskManager> manager;
};

}  // namespace archivertest
