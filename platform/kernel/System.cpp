// Time, system information, atomics and memory areas.
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/kernel/Areas.h"
#include "platform/kernel/Core.h"
#include "platform/kernel/CpuInfo.h"
#include "platform/kernel/OS.h"

using namespace platform::kernel;

namespace platform::kernel {
int32 SemCount();
int32 PortCount();
}  // namespace platform::kernel

// ---- time ------------------------------------------------------------------

bigtime_t system_time() {
  Gate(Self());
  return platform::Clock::Get().Now();
}

namespace {

// The wall clock before the in-process offset of set_real_time_clock.
bigtime_t BaseWallLocked(Core& c) {
  if (c.mode.load() == platform::ClockMode::Virtual) return c.virtualEpoch + NowLocked(c);
  return WallUs();
}

}  // namespace

bigtime_t real_time_clock_usecs() {
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  return BaseWallLocked(c) + c.rtcOffset;
}

uint32 real_time_clock() { return uint32(real_time_clock_usecs() / 1'000'000); }

void set_real_time_clock(uint32 secsSinceJan1st1970) {
  // The host's clock is never changed: the recorder sees its own offset.
  Core& c = core();
  std::lock_guard<KernelMutex> lk(c.m);
  bigtime_t base = BaseWallLocked(c);
  c.rtcOffset = bigtime_t(secsSinceJan1st1970) * 1'000'000 - (base - base % 1'000'000);
}

// ---- system ----------------------------------------------------------------

namespace {

// kB value of one /proc/meminfo line, or -1.
int64 MemInfoKb(const char* key) {
  FILE* f = fopen("/proc/meminfo", "re");
  if (!f) return -1;
  char line[256];
  int64 value = -1;
  size_t keyLen = strlen(key);
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, key, keyLen) == 0 && line[keyLen] == ':') {
      long long v;
      if (sscanf(line + keyLen + 1, "%lld", &v) == 1) value = v;
      break;
    }
  }
  fclose(f);
  return value;
}

}  // namespace

status_t get_cpu_info(uint32 firstCPU, uint32 cpuCount, cpu_info* info) {
  if (!info || cpuCount == 0) return B_BAD_VALUE;
  long const online = sysconf(_SC_NPROCESSORS_ONLN);
  long const tick = sysconf(_SC_CLK_TCK);
  if (online <= 0 || tick <= 0 || uint64(firstCPU) + cpuCount > uint64(online)) return B_BAD_VALUE;
  for (uint32 i = 0; i < cpuCount; ++i) info[i].active_time = 0;
  FILE* f = fopen("/proc/stat", "re");
  if (!f) return B_ERROR;
  // "cpuN user nice system idle iowait irq softirq steal": idle and iowait
  // are the time not active.
  char line[512];
  uint32 found = 0;
  while (fgets(line, sizeof line, f)) {
    unsigned n;
    unsigned long long user, nice, sys, idle, iowait, irq, softirq, steal;
    int const got = sscanf(line, "cpu%u %llu %llu %llu %llu %llu %llu %llu %llu", &n, &user, &nice,
                           &sys, &idle, &iowait, &irq, &softirq, &steal);
    if (got < 5 || n < firstCPU || n - firstCPU >= cpuCount) continue;
    if (got < 9) irq = softirq = steal = 0;
    unsigned long long const ticks = user + nice + sys + irq + softirq + steal;
    info[n - firstCPU].active_time = bigtime_t(ticks * 1'000'000ULL / uint64(tick));
    ++found;
  }
  fclose(f);
  return found > 0 ? B_OK : B_ERROR;
}

status_t get_system_info(system_info* info) {
  if (!info) return B_BAD_VALUE;
  memset(info, 0, sizeof *info);
  int64 totalKb = MemInfoKb("MemTotal");
  int64 availKb = MemInfoKb("MemAvailable");
  if (totalKb < 0) {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) totalKb = int64(pages) * pageSize / 1024;
  }
  if (totalKb > 0) {
    info->max_pages = int32(totalKb / (B_PAGE_SIZE / 1024));
    if (availKb >= 0 && availKb <= totalKb)
      info->used_pages = int32((totalKb - availKb) / (B_PAGE_SIZE / 1024));
  }
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  info->cpu_count = cpus > 0 ? int32(cpus) : 1;
  FILE* f = fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "re");
  if (f) {
    long long khz;
    if (fscanf(f, "%lld", &khz) == 1) info->cpu_clock_speed = khz * 1000;
    fclose(f);
  }
  info->boot_time = real_time_clock_usecs() - system_time();
  info->max_sems = 65536;
  info->max_ports = 4096;
  info->max_threads = 4096;
  utsname u;
  if (uname(&u) == 0) {
    CopyName(info->kernel_name, u.sysname);
    CopyName(info->kernel_build_date, u.version);
    CopyName(info->kernel_build_time, u.release);
    int major = 0, minor = 0, patch = 0;
    sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
    info->kernel_version = int64(major) * 1'000'000 + minor * 1'000 + patch;
  }
  std::lock_guard<KernelMutex> lk(core().m);
  info->used_sems = SemCount();
  info->used_ports = PortCount();
  int32 threads = 0;
  for (auto& [id, t] : core().threads)
    if (!t->ended) ++threads;
  info->used_threads = threads;
  return B_OK;
}

int32 atomic_add(int32* value, int32 addValue) {
  return __atomic_fetch_add(value, addValue, __ATOMIC_SEQ_CST);
}

int32 atomic_or(int32* value, int32 orValue) {
  return __atomic_fetch_or(value, orValue, __ATOMIC_SEQ_CST);
}

int32 atomic_and(int32* value, int32 andValue) {
  return __atomic_fetch_and(value, andValue, __ATOMIC_SEQ_CST);
}

// ---- areas -------------------------------------------------------------------

namespace {

struct Area {
  area_id id;
  std::string name;
  void* address;
  size_t size;
  uint32 lock;
  uint32 protection;
};

struct AreaTable {
  std::mutex m;
  std::map<uintptr_t, Area> byAddress;
  area_id nextId = 1;
};

AreaTable& areas() {
  static AreaTable* t = new AreaTable;
  return *t;
}

Area* FindArea(AreaTable& t, area_id id) {
  for (auto& [addr, a] : t.byAddress)
    if (a.id == id) return &a;
  return nullptr;
}

}  // namespace

namespace {

bool LockedKind(uint32 lock) {
  return lock == B_FULL_LOCK || lock == B_CONTIGUOUS || lock == B_LOMEM;
}

// Locks the pages as they are first touched: locking a large area up front
// faults in and zeroes every page of it (the waveform cache's 24 areas of
// 8 MB took a fifth of a second at start-up), and a fill maps new pages over
// them anyway. Without the privilege the area simply stays pageable.
void LockPages(void* addr, size_t size) {
  if (mlock2(addr, size, MLOCK_ONFAULT) != 0 && (errno == ENOSYS || errno == EINVAL))
    mlock(addr, size);
}

}  // namespace

area_id create_area(const char* name, void** startAddress, uint32 addressSpec, size_t size,
                    uint32 lock, uint32 protection) {
  if (!startAddress || size == 0 || size % B_PAGE_SIZE != 0) return B_BAD_VALUE;
  int prot = PROT_NONE;
  if (protection & B_READ_AREA) prot |= PROT_READ;
  if (protection & B_WRITE_AREA) prot |= PROT_WRITE | PROT_READ;
  int mflags = MAP_PRIVATE | MAP_ANONYMOUS;
  void* hint = nullptr;
  switch (addressSpec) {
    case B_ANY_ADDRESS: break;
    case B_EXACT_ADDRESS:
      hint = *startAddress;
      mflags |= MAP_FIXED_NOREPLACE;
      break;
    case B_BASE_ADDRESS: hint = *startAddress; break;
    default: return B_BAD_VALUE;
  }
  void* addr = mmap(hint, size, prot, mflags, -1, 0);
  if (addr == MAP_FAILED) return errno == ENOMEM ? B_NO_MEMORY : platform_status_from_errno(errno);
  if (addressSpec == B_EXACT_ADDRESS && addr != hint) {
    munmap(addr, size);
    return B_NO_MEMORY;
  }
  if (LockedKind(lock)) LockPages(addr, size);
  AreaTable& t = areas();
  std::lock_guard<std::mutex> lk(t.m);
  Area a{t.nextId++, name ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : "",
         addr,       size,
         lock,       protection};
  t.byAddress[reinterpret_cast<uintptr_t>(addr)] = a;
  *startAddress = addr;
  return a.id;
}

area_id area_for(void* address) {
  AreaTable& t = areas();
  std::lock_guard<std::mutex> lk(t.m);
  uintptr_t p = reinterpret_cast<uintptr_t>(address);
  auto it = t.byAddress.upper_bound(p);
  if (it == t.byAddress.begin()) return B_ERROR;
  --it;
  if (p >= it->first + it->second.size) return B_ERROR;
  return it->second.id;
}

status_t delete_area(area_id area) {
  AreaTable& t = areas();
  std::lock_guard<std::mutex> lk(t.m);
  Area* a = FindArea(t, area);
  if (!a) return B_BAD_VALUE;
  munmap(a->address, a->size);
  t.byAddress.erase(reinterpret_cast<uintptr_t>(a->address));
  return B_OK;
}

namespace {

// Pages that hold one value throughout, shared by every area filled with
// it. Once written they never change, which is what lets the areas'
// private mappings read through them until they write.
struct FillPages {
  int fd = -1;
  size_t size = 0;
};

// Small areas are cheaper to set by hand than to map afresh.
constexpr size_t kMappedFillBytes = 64 * B_PAGE_SIZE;

// The shared pages for `value`, at least `size` bytes of them; -1 when
// the host gives none.
int FillPagesFor(uint8 value, size_t size) {
  static std::mutex m;
  static FillPages pages[256];
  std::lock_guard<std::mutex> lk(m);
  FillPages& p = pages[value];
  if (p.fd < 0) {
    char name[24];
    std::snprintf(name, sizeof name, "fill-%02x", static_cast<unsigned>(value));
    p.fd = memfd_create(name, MFD_CLOEXEC);
    if (p.fd < 0) return -1;
  }
  if (p.size < size) {
    if (ftruncate(p.fd, static_cast<off_t>(size)) != 0) return -1;
    // Written, not set through a mapping: the host then takes each page
    // whole, without a fault for every one (half the time for tens of
    // megabytes).
    std::vector<uint8> run(std::min<size_t>(size - p.size, 256 * 1024), value);
    for (size_t at = p.size; at < size;) {
      ssize_t const wrote =
          pwrite(p.fd, run.data(), std::min(run.size(), size - at), static_cast<off_t>(at));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return -1;  // p.size unchanged: the next call writes them again
      at += static_cast<size_t>(wrote);
    }
    p.size = size;
  }
  return p.fd;
}

}  // namespace

void platform::PrepareFill(uint8 value, size_t size) {
  if (size < kMappedFillBytes) return;
  try {
    std::thread([value, size] { FillPagesFor(value, size); }).detach();
  } catch (std::system_error const&) {
    // No thread: the first fill makes the pages itself.
  }
}

status_t platform::FillArea(area_id area, uint8 value) {
  void* address = nullptr;
  size_t size = 0;
  int prot = PROT_NONE;
  bool locked = false;
  {
    AreaTable& t = areas();
    std::lock_guard<std::mutex> lk(t.m);
    Area* a = FindArea(t, area);
    if (!a) return B_BAD_VALUE;
    address = a->address;
    size = a->size;
    locked = LockedKind(a->lock);
    if (a->protection & B_READ_AREA) prot |= PROT_READ;
    if (a->protection & B_WRITE_AREA) prot |= PROT_WRITE | PROT_READ;
  }
  if ((prot & PROT_WRITE) == 0) return B_NOT_ALLOWED;
  if (size >= kMappedFillBytes) {
    // In one step over the old pages: a reader never finds the range unmapped.
    int const fd = FillPagesFor(value, size);
    if (fd >= 0 && mmap(address, size, prot, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED) {
      // The new mapping does not inherit the old one's lock.
      if (locked) LockPages(address, size);
      return B_OK;
    }
  }
  memset(address, value, size);
  return B_OK;
}

status_t get_area_info(area_id area, area_info* info) {
  if (!info) return B_BAD_VALUE;
  AreaTable& t = areas();
  std::lock_guard<std::mutex> lk(t.m);
  Area* a = FindArea(t, area);
  if (!a) return B_BAD_VALUE;
  memset(info, 0, sizeof *info);
  info->area = a->id;
  CopyName(info->name, a->name);
  info->size = a->size;
  info->lock = a->lock;
  info->protection = a->protection;
  info->team = getpid();
  info->address = a->address;
  return B_OK;
}
