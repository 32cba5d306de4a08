#include "dialog/frame/MorvuSystem.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dialog/system/SystemInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/Process.h"
#include "platform/storage/Directory.h"
#include "platform/storage/SystemPaths.h"

namespace {

void CopyText(char* to, std::string const& text) {
  std::snprintf(to, kSystemInfoText, "%s", text.c_str());
}

// The first "key : value" line of the host's processor report, or empty.
std::string CpuInfo(char const* key) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    size_t const colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t const first = line.find_first_not_of(" \t", colon + 1);
    return first == std::string::npos ? std::string() : line.substr(first);
  }
  return std::string();
}

}  // namespace

int MORVU_CustomInstalled() {
  char const* const folder = "/boot/home/morvu/custom";
  struct stat info {};
  std::string const host = platform::SystemPaths::ToHost(folder);
  if (lstat(host.c_str(), &info) != 0) create_directory(folder, 0755);
  return stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

int MORVU_Vantle(char const* path, long* modificationTime, unsigned int*, unsigned int*,
                 unsigned int*, unsigned int*) {
  std::string const file = path != nullptr ? platform::SystemPaths::ToHost(path) : "/proc/self/exe";
  struct stat info {};
  long const when = stat(file.c_str(), &info) == 0 ? static_cast<long>(info.st_mtime) : 0;
  if (modificationTime != nullptr) *modificationTime = when;
  return 0;
}

int MORVU_GetSystemInfo(int* ramMegabytes, char* processor, int* megahertz, char* systemText) {
  system_info info;
  status_t const status = get_system_info(&info);
  if (status != B_OK) return static_cast<int>(status);
  int mhz = static_cast<int>(info.cpu_clock_speed / 1000000);
  // Without a frequency driver the processor's own report is all there is.
  if (mhz <= 0) mhz = std::atoi(CpuInfo("cpu MHz").c_str());
  // The processor names itself through its identification leaves.
  char named[kSystemInfoText] = "";
  MORVU_ProcessorName(nullptr, 0, 0, named, sizeof named);
  std::string name = named;
  if (name.rfind("Type ", 0) == 0) name = CpuInfo("model name");
  if (name.empty()) name = "UnknownProcessor";
  std::string system = info.kernel_name;
  utsname u;
  if (uname(&u) == 0) system += std::string(" ") + u.release;

  if (ramMegabytes != nullptr)
    *ramMegabytes = static_cast<int>(static_cast<long long>(info.max_pages) * B_PAGE_SIZE >> 20);
  if (processor != nullptr) CopyText(processor, name);
  if (megahertz != nullptr) *megahertz = mhz;
  if (systemText != nullptr) CopyText(systemText, system);
  return 0;
}
