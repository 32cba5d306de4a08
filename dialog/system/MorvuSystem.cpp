// What the recorder asks of the platform about the machine itself: the user's "custom" folder.
#include "dialog/system/MorvuSystem.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "RTXDebug.h"
#include "dialog/system/SystemInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/Process.h"
#include "platform/storage/File.h"
#include "platform/storage/AppFileInfo.h"
#include "platform/storage/Directory.h"
#include "platform/storage/SystemPaths.h"

// Answers questions about the machine by asking the host: the state of one folder, the version
// record of the running program, and the facts of processor, memory and kernel. The three entry
// points stand alone and share two small text helpers. The one global written here is
// MORVU_devNum, set when the program's own version record has been read. Result pointers may be
// null, and a null one is skipped.
extern int32_t MORVU_devNum;

namespace {

void CopyText(char* to, std::string const& text) {
  // Cuts to 63 characters plus the terminator, so the target must hold kSystemInfoText bytes.
  std::snprintf(to, kSystemInfoText, "%s", text.c_str());
}

// The first "key : value" line of the host's processor report, or empty.
std::string CpuInfo(char const* key) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // A prefix test, so a short key also meets longer ones: "model" would stop at "model name" if
    // that line came first.
    if (line.rfind(key, 0) != 0) continue;
    size_t const colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t const first = line.find_first_not_of(" \t", colon + 1);
    // "cpu MHz : 2400.000" gives "2400.000"; a matching line with nothing after the colon ends the
    // search with an empty text.
    return first == std::string::npos ? std::string() : line.substr(first);
  }
  return std::string();
}

}  // namespace

int MORVU_CustomInstalled() {
  char const* const folder = "/boot/home/morvu/custom";
  std::string const host = platform::SystemPaths::ToHost(folder);
  // An entry of any kind stops the creation, so a plain file of that name stays and the result is
  // 0. The outcome of the creation isn't read here; the folder test below decides.
  if (!platform::files::Info(host, false).exists) create_directory(folder, 0755);
  return platform::files::IsFolder(host) ? 1 : 0;
}

int MORVU_Vantle(char const* path, long* modificationTime, unsigned int* major,
                 unsigned int* middle, unsigned int* minor, unsigned int* variety) {
  std::string const file = path != nullptr ? platform::SystemPaths::ToHost(path) : "/proc/self/exe";
  long const when = static_cast<long>(platform::files::Info(file).modified);
  if (modificationTime != nullptr) *modificationTime = when;
  // A named file yields its time alone; the numbers and MORVU_devNum stay untouched.
  if (path != nullptr) return 0;
  // The program's own file, wherever it was started from: held open and
  // read through its descriptor, which the file classes take as a device.
  int const fd = platform::files::Open("/proc/self/exe", platform::files::kRead);
  if (fd < 0) return 0;
  version_info version{};
  status_t status;
  {
    // The inner block destroys both objects before the descriptor they read through is closed.
    BFile self(("/dev/fd/" + std::to_string(fd)).c_str(), B_READ_ONLY);
    BAppFileInfo record(&self);
    status = record.GetVersionInfo(&version, B_APP_VERSION_KIND);
  }
  platform::files::Close(fd);
  if (status != B_OK) return 0;
  if (major != nullptr) *major = version.major;
  if (middle != nullptr) *middle = version.middle;
  if (minor != nullptr) *minor = version.minor;
  if (variety != nullptr) *variety = version.variety;
  MORVU_devNum = static_cast<int32_t>(version.internal);
  // Stays empty when the time is 0 or can't be converted, and the log line then ends without a
  // date.
  char made[32] = "";
  time_t const t = static_cast<time_t>(when);
  tm local{};
  if (when != 0 && localtime_r(&t, &local) != nullptr)
    std::strftime(made, sizeof made, "%Y-%b-%d %H:%M", &local);
  Printf("Version %d.%d.%d %s/%d (%s) %s\n", static_cast<int>(version.major),
         static_cast<int>(version.middle), static_cast<int>(version.minor),
         MORVU_VarietyName(static_cast<int>(version.variety)), static_cast<int>(version.internal),
         version.short_info, made);
  return 1;
}

int MORVU_GetSystemInfo(int* ramMegabytes, char* processor, int* megahertz, char* systemText) {
  system_info info;
  status_t const status = get_system_info(&info);
  if (status != B_OK) return static_cast<int>(status);
  // Hertz to megahertz: 2400000000 becomes 2400. In the fallback atoi drops the fraction, so
  // "2399.998" gives 2399 and an empty text 0.
  int mhz = static_cast<int>(info.cpu_clock_speed / 1000000);
  // Without a frequency driver the processor's own report is all there is.
  if (mhz <= 0) mhz = std::atoi(CpuInfo("cpu MHz").c_str());
  // The processor names itself through its identification leaves.
  char named[kSystemInfoText] = "";
  MORVU_ProcessorName(nullptr, 0, 0, named, sizeof named);
  std::string name = named;
  // A name beginning "Type " gives way to the host's "model name"; if that is empty too, the fixed
  // text steps in.
  if (name.rfind("Type ", 0) == 0) name = CpuInfo("model name");
  if (name.empty()) name = "UnknownProcessor";
  std::string system = info.kernel_name;
  std::string const release = platform::process::KernelRelease();
  if (!release.empty()) system += " " + release;

  // Widened before multiplying: 2097152 pages of 4096 bytes are 8589934592 bytes, too many for 32
  // bits, and shifting by 20 gives 8192.
  if (ramMegabytes != nullptr)
    *ramMegabytes = static_cast<int>(static_cast<long long>(info.max_pages) * B_PAGE_SIZE >> 20);
  if (processor != nullptr) CopyText(processor, name);
  if (megahertz != nullptr) *megahertz = mhz;
  if (systemText != nullptr) CopyText(systemText, system);
  return 0;
}
