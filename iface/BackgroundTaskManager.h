// The background task manager's status, which the menus read before they
// start a disc image or a burn: 5 when the last task has finished. The
// manager's task and its queue come with the background tasks.
#pragma once

#include <atomic>

class BackgroundTaskManager {
 public:
  static constexpr int kFinished = 5;

  // The new manager becomes theBackgroundTaskManager.
  BackgroundTaskManager();
  ~BackgroundTaskManager();
  BackgroundTaskManager(BackgroundTaskManager const&) = delete;
  BackgroundTaskManager& operator=(BackgroundTaskManager const&) = delete;

  int Status() const { return status.load(); }
  void Status(int value) { status.store(value); }

 private:
  std::atomic<int> status{0};
};

// Null while no manager exists.
extern BackgroundTaskManager* theBackgroundTaskManager;
