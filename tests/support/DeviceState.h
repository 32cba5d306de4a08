// Device registry state for the shared test base: a test program whose tests
// register devices includes this, and every device a test left registered is
// unregistered after it.
#pragma once

#include <string>

#include "platform/devfs/DeviceRegistry.h"
#include "tests/support/ProcessState.h"

namespace testsupport {

inline void UnregisterDevicesBelow(std::string const& dir) {
  auto& reg = platform::DeviceRegistry::Get();
  for (auto const& name : reg.List(dir)) {
    std::string const path = dir + "/" + name;
    if (reg.IsRegistered(path))
      reg.Unregister(path);
    else
      UnregisterDevicesBelow(path);
  }
}

inline AtEachTestEnd const kDeviceRegistryRestore{[] { UnregisterDevicesBelow("/dev"); }};

}  // namespace testsupport
