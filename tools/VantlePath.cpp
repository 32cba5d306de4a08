// The file a tool's command line names, as the platform's file classes take it.
#include "tools/VantlePath.h"

#include <filesystem>

#include "platform/storage/SystemPaths.h"

std::string Tools_PathArgument(const char* argument) {
  std::string const path = argument != nullptr ? argument : "";
  if (path.empty() || path[0] != '/') return path;
  std::string const normal = platform::SystemPaths::Normalize(path);
  if (normal == "/boot" || normal.rfind("/boot/", 0) == 0 || normal.rfind("/dev/", 0) == 0)
    return normal;
  if (auto system = platform::SystemPaths::FromHost(normal)) return *system;
  std::error_code ec;
  std::filesystem::path const relative = std::filesystem::relative(normal, ".", ec);
  return ec || relative.empty() ? normal : relative.string();
}
