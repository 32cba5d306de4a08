// The background task manager "BGD:BackgroundTaskManager", the recorder's lowest-priority task.
#include "iface/BackgroundTaskManager.h"

BackgroundTaskManager* theBackgroundTaskManager = nullptr;
std::atomic<int> BackgroundTaskManager::status{0};
