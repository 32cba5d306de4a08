#include "iface/BackgroundTaskManager.h"

BackgroundTaskManager* theBackgroundTaskManager = nullptr;
std::atomic<int> BackgroundTaskManager::status{0};
