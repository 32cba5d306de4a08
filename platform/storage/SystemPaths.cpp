// The system's paths on the host, in the terms the system needs.
#include "platform/storage/SystemPaths.h"

#include "platform/storage/HostPaths.h"

namespace platform::SystemPaths {

std::string BootFolder() { return HostPaths::Root(); }

std::string VolumesFolder() { return HostPaths::VolumesDir(); }

std::string ToHost(std::string_view systemPath) { return HostPaths::Map(systemPath); }

std::optional<std::string> FromHost(std::string_view hostPath) {
  return HostPaths::Unmap(hostPath);
}

std::string Normalize(std::string_view path) { return HostPaths::Normalize(path); }

status_t Resolve(std::string_view root, std::string_view untrustedRelative, std::string* result) {
  return HostPaths::Resolve(root, untrustedRelative, result);
}

}  // namespace platform::SystemPaths
