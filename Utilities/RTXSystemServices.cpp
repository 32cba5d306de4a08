// The process-wide services of RTXSystem (time, platform queries, whole-file
// transfer) and the memory queries and areas of RTXMemory.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/Process.h"
#include "platform/storage/File.h"
#include "platform/storage/SystemPaths.h"

namespace {

// Relative file names are resolved against the program's own folder, and whole files move between
// disk and memory through BFile, with the size argument carrying a limit or length in and the byte
// count out. A relative name is overwritten with its resolved path, so the caller's name buffer
// must be writable. The memory queries turn page counts from system_info into bytes.
constexpr int kTicksPerSecond = RTXTask::kTicksPerSecond;

// Where the program lives on the machine; used when the program file lies
// outside the machine's name space (as it does on a development host).
constexpr char const* kHomeFolder = "/boot/home/morvu";

// The folder of the program file, as a system path.
std::string ApplicationFolder() {
  std::error_code ec;
  // The error_code overload does not throw, so a host without this link falls through to
  // kHomeFolder.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::optional<std::string> sys = platform::SystemPaths::FromHost(exe.parent_path().string());
    if (sys) return *sys;
  }
  return kHomeFolder;
}

// The path a whole-file transfer uses; false when a name taken in the
// application's folder would not fit back into the caller's buffer.
bool FullPath(char* name, std::string* path) {
  if (name[0] == '/') {
    *path = name;
    return true;
  }
  std::string full = ApplicationFolder() + "/" + name;
  // The copy below includes the terminator, so the caller's buffer must hold kMaxPath + 1 bytes.
  if (full.size() > static_cast<size_t>(RTXSystem::kMaxPath)) return false;
  std::memcpy(name, full.c_str(), full.size() + 1);
  *path = full;
  return true;
}

}  // namespace

// ---- time and platform queries ---------------------------------------------------

int64_t RTXSystem::Time() { return system_time(); }

extern "C" int64_t RTXSystem_Time() { return RTXSystem::Time(); }

// Rounds to the nearest tick, where TicksToFreq truncates. At 291 ticks a second and a * b = 100,
// this gives (291 + 50) / 100 = 3 and TicksToFreq gives 2. A rate above twice the tick rate gives
// 0.
int RTXSystem::FreqToTicks(int a, int b) {
  long long f = static_cast<long long>(a) * b;
  if (f <= 0) return 0;
  return static_cast<int>((kTicksPerSecond + f / 2) / f);
}

int RTXSystem::TicksToFreq(int a, int b) {
  long long f = static_cast<long long>(a) * b;
  if (f <= 0) return 0;
  return static_cast<int>(kTicksPerSecond / f);
}

char const* RTXSystem::GetEnv(char const* name) {
  return name != nullptr ? std::getenv(name) : nullptr;
}

int RTXSystem::ParseOption(char const*) { return 0; }

int RTXSystem::puts(char const* text) {
  int r = std::puts(text != nullptr ? text : "");
  std::fflush(stdout);
  return r;
}

bool RTXSystem::IsZeta() { return IsZeta(platform::process::KernelRelease().c_str()); }

bool RTXSystem::IsZeta(char const* release) {
  if (release == nullptr) release = "";
  // strtod stops at the second dot, so "5.1.2" reads as 5.1 and passes, while "5.0.3" reads as 5.0
  // and fails.
  double number = std::strtod(release, nullptr);
  Printf("***OS Release = %s (%f)***", release, number);
  return number >= 5.1;
}

// ---- whole files -------------------------------------------------------------------

std::string RTXSystem::ApplicationFolder() { return ::ApplicationFolder(); }

// On entry *size is the most bytes to read. On success the caller owns *buffer and releases it
// with free.
int RTXSystem::LoadFile(char* name, unsigned char** buffer, unsigned long* size) {
  std::string path;
  if (!FullPath(name, &path)) {
    *buffer = nullptr;
    *size = 0;
    return ERR_FILE_NOT_FOUND;
  }
  unsigned long limit = *size;
  // malloc(0) may return null, so a zero limit asks for one byte and null can only mean that
  // memory ran out.
  auto* data = static_cast<unsigned char*>(std::malloc(limit > 0 ? limit : 1));
  if (data == nullptr) return ERR_NO_MEMORY;
  *buffer = nullptr;
  *size = 0;

  int status = 0;
  BFile file(path.c_str(), B_READ_ONLY);
  if (file.InitCheck() != B_OK) {
    status = ERR_FILE_NOT_FOUND;
  } else {
    ssize_t got = limit > 0 ? file.Read(data, limit) : 0;
    if (got < 0) {
      status = ERR_FILE_READ;
    } else {
      *buffer = data;
      *size = static_cast<unsigned long>(got);
    }
    file.Unset();
  }
  if (status != 0) std::free(data);
  return status;
}

// Opening erases the old contents, so a failed write does not bring them back. On success *size is
// the count actually written, which the caller can compare with its request.
int RTXSystem::SaveFile(char* name, unsigned char* buffer, unsigned long* size) {
  std::string path;
  if (!FullPath(name, &path)) return ERR_FILE_NOT_FOUND;
  BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
  if (file.InitCheck() != B_OK) return ERR_FILE_NOT_FOUND;
  ssize_t written = *size > 0 ? file.Write(buffer, *size) : 0;
  file.Unset();
  if (written <= 0 && *size > 0) return ERR_FILE_WRITE;
  *size = static_cast<unsigned long>(written);
  return 0;
}

// ---- memory --------------------------------------------------------------------------

unsigned long RTXMemory::AvailableMemory() {
  system_info info{};
  // With more used than maximum pages, the unsigned conversion below would turn the negative
  // difference into a huge size.
  if (get_system_info(&info) != B_OK || info.max_pages < info.used_pages) return 0;
  return static_cast<unsigned long>(info.max_pages - info.used_pages) * kPageSize;
}

unsigned long RTXMemory::MaximumMemory() {
  system_info info{};
  if (get_system_info(&info) != B_OK || info.max_pages < 0) return 0;
  return static_cast<unsigned long>(info.max_pages) * kPageSize;
}

unsigned long RTXMemory::InstalledMemory() { return MaximumMemory(); }

long RTXMemory::CreateArea(char const* name, void** address, unsigned long size) {
  // Areas consist of whole pages, so the size is rounded up: with 4096-byte pages, 5000 becomes
  // 9095 / 4096 * 4096 = 8192.
  unsigned long rounded = (size + kPageSize - 1) / kPageSize * kPageSize;
  return create_area(name, address, B_ANY_ADDRESS, rounded, B_CONTIGUOUS,
                     B_READ_AREA | B_WRITE_AREA);
}

int RTXMemory::DeleteArea(long area) { return delete_area(static_cast<area_id>(area)); }
