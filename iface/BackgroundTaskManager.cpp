#include "iface/BackgroundTaskManager.h"

BackgroundTaskManager* theBackgroundTaskManager = nullptr;

BackgroundTaskManager::BackgroundTaskManager() { theBackgroundTaskManager = this; }

BackgroundTaskManager::~BackgroundTaskManager() {
  if (theBackgroundTaskManager == this) theBackgroundTaskManager = nullptr;
}
