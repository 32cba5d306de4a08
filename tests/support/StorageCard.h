// The storage card of a test of the SCSI layer: the virtual clock jumps over
// the drives' waits, and the given driver answers as the card.
#pragma once

#include <functional>

#include "Drivers/storage/Storage.h"
#include "RTXSemaphore.h"
#include "file/scsi/SCSI.h"
#include "platform/kernel/Clock.h"

namespace testsupport {

class StorageCard {
 public:
  // Takes the driver over; it is deleted by Stop.
  void Start(Storage* driver) {
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
    RTXSemaphore::Init();
    storage = driver;
    theStorage = storage;
    cardCount = 1;
  }
  // Forgets the devices and the card; `beforeClock` runs before the
  // semaphores and the real clock come back.
  void Stop(std::function<void()> const& beforeClock = {}) {
    SCSI::Quit();
    theStorage = nullptr;
    delete storage;
    storage = nullptr;
    cardCount = 0;
    if (beforeClock) beforeClock();
    RTXSemaphore::Quit();
    platform::Clock::Get().SetAutoAdvance(false);
    platform::Clock::Get().SetReal();
  }

 private:
  Storage* storage = nullptr;
};

}  // namespace testsupport
