#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "platform/kernel/Areas.h"

TEST(Area, CreateFindAndDelete) {
  void* addr = nullptr;
  area_id a = create_area("WaveCache1", &addr, B_ANY_ADDRESS, 3 * B_PAGE_SIZE, B_FULL_LOCK,
                          B_READ_AREA | B_WRITE_AREA);
  ASSERT_GT(a, 0);
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(addr) % B_PAGE_SIZE, 0u);
  memset(addr, 0x5a, 3 * B_PAGE_SIZE);
  EXPECT_EQ(area_for(addr), a);
  EXPECT_EQ(area_for(static_cast<char*>(addr) + 3 * B_PAGE_SIZE - 1), a);
  EXPECT_LT(area_for(static_cast<char*>(addr) + 3 * B_PAGE_SIZE), 0);
  area_info info;
  ASSERT_EQ(get_area_info(a, &info), B_OK);
  EXPECT_STREQ(info.name, "WaveCache1");
  EXPECT_EQ(info.size, size_t(3 * B_PAGE_SIZE));
  EXPECT_EQ(info.address, addr);
  EXPECT_EQ(info.lock, uint32(B_FULL_LOCK));
  EXPECT_EQ(delete_area(a), B_OK);
  EXPECT_LT(area_for(addr), 0);
  EXPECT_EQ(delete_area(a), B_BAD_VALUE);
  EXPECT_EQ(get_area_info(a, &info), B_BAD_VALUE);
}

TEST(Area, RejectsSizesThatAreNotWholePages) {
  void* addr = nullptr;
  EXPECT_EQ(create_area("x", &addr, B_ANY_ADDRESS, 4097, B_NO_LOCK, B_READ_AREA), B_BAD_VALUE);
  EXPECT_EQ(create_area("x", &addr, B_ANY_ADDRESS, 0, B_NO_LOCK, B_READ_AREA), B_BAD_VALUE);
  EXPECT_EQ(create_area("x", &addr, 99, B_PAGE_SIZE, B_NO_LOCK, B_READ_AREA), B_BAD_VALUE);
}

TEST(System, InfoCountsPagesAndObjects) {
  system_info before;
  ASSERT_EQ(get_system_info(&before), B_OK);
  EXPECT_GT(before.max_pages, 0);
  EXPECT_GT(before.used_pages, 0);
  EXPECT_LE(before.used_pages, before.max_pages);
  EXPECT_GE(before.cpu_count, 1);
  EXPECT_STRNE(before.kernel_name, "");
  sem_id s = create_sem(0, "counted");
  port_id p = create_port(1, "counted");
  system_info after;
  ASSERT_EQ(get_system_info(&after), B_OK);
  EXPECT_EQ(after.used_sems, before.used_sems + 1);
  EXPECT_EQ(after.used_ports, before.used_ports + 1);
  delete_sem(s);
  delete_port(p);
}

TEST(System, AtomicsReturnThePreviousValue) {
  int32 v = 0;
  EXPECT_EQ(atomic_add(&v, 5), 0);
  EXPECT_EQ(atomic_or(&v, 0x10), 5);
  EXPECT_EQ(atomic_and(&v, 0x14), 0x15);
  EXPECT_EQ(v, 0x14);
  EXPECT_EQ(current_team(), getpid());
}

TEST(Area, FillSetsEveryByteAndLaterWritesStayUntilTheNextFill) {
  // One page (set by hand) and many (mapped onto shared pages): a fill
  // covers every byte, later writes are the area's alone, a new fill drops them.
  for (size_t pages : {size_t(1), size_t(300)}) {
    SCOPED_TRACE(pages);
    size_t const size = pages * B_PAGE_SIZE;
    void* addr = nullptr;
    area_id const a =
        create_area("fill", &addr, B_ANY_ADDRESS, size, B_FULL_LOCK, B_READ_AREA | B_WRITE_AREA);
    ASSERT_GT(a, 0);
    auto* bytes = static_cast<unsigned char*>(addr);
    auto count = [&](unsigned char v) {
      size_t n = 0;
      for (size_t i = 0; i < size; ++i) n += bytes[i] == v ? 1 : 0;
      return n;
    };
    void* otherAddr = nullptr;
    area_id const other = create_area("other", &otherAddr, B_ANY_ADDRESS, size, B_NO_LOCK,
                                      B_READ_AREA | B_WRITE_AREA);
    ASSERT_GT(other, 0);
    ASSERT_EQ(platform::FillArea(other, 0xFF), B_OK);
    ASSERT_EQ(platform::FillArea(a, 0xFF), B_OK);
    EXPECT_EQ(count(0xFF), size);
    bytes[0] = 1;
    bytes[size - 1] = 2;
    EXPECT_EQ(count(0xFF), size - 2);
    EXPECT_EQ(bytes[size - 1], 2);
    // The writes are the area's own: another area filled alike does not see them.
    auto const* otherBytes = static_cast<unsigned char*>(otherAddr);
    EXPECT_EQ(otherBytes[0], 0xFF);
    EXPECT_EQ(otherBytes[size - 1], 0xFF);
    EXPECT_EQ(delete_area(other), B_OK);
    ASSERT_EQ(platform::FillArea(a, 0x7E), B_OK);
    EXPECT_EQ(count(0x7E), size);
    ASSERT_EQ(platform::FillArea(a, 0xFF), B_OK);
    EXPECT_EQ(count(0xFF), size);  // the 0xFF pages kept nothing of the writes
    EXPECT_EQ(area_for(bytes + size - 1), a);
    EXPECT_EQ(delete_area(a), B_OK);
  }
  void* addr = nullptr;
  area_id const readOnly =
      create_area("ro", &addr, B_ANY_ADDRESS, B_PAGE_SIZE, B_NO_LOCK, B_READ_AREA);
  ASSERT_GT(readOnly, 0);
  EXPECT_EQ(platform::FillArea(readOnly, 1), B_NOT_ALLOWED);
  EXPECT_EQ(delete_area(readOnly), B_OK);
  EXPECT_EQ(platform::FillArea(readOnly, 1), B_BAD_VALUE);
}

namespace area_test {

namespace {

// Pages of [addr, addr + size) in memory now.
size_t ResidentPages(void* addr, size_t size) {
  std::vector<unsigned char> pages(size / B_PAGE_SIZE);
  if (mincore(addr, size, pages.data()) != 0) return size_t(-1);
  size_t n = 0;
  for (unsigned char p : pages) n += p & 1;
  return n;
}

// The kernel's flags of the mapping that holds addr ("lo": locked).
std::string MappingFlags(void* addr) {
  auto const at = reinterpret_cast<uintptr_t>(addr);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long start = 0, end = 0;
    char dash = 0;
    if (std::sscanf(line.c_str(), "%lx%c%lx ", &start, &dash, &end) == 3 && dash == '-')
      inside = start <= at && at < end;
    if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + " ";
  }
  return "";
}

// Whether this process may lock `size` bytes more (no privilege or too low
// a limit: no lock).
bool MayLock(size_t size) {
  void* probe = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  bool const ok = mlock2(probe, size, MLOCK_ONFAULT) == 0;
  munmap(probe, size);
  return ok;
}

}  // namespace

// Fills made ahead on a thread of their own: a fill that comes at once
// (while they are made), one that comes after, and one larger than what was
// made all set every byte, and each area's writes stay its own.
TEST(Area, FillMadeAheadSetsEveryByteWhetherItIsReadyOrNot) {
  size_t const size = 256 * B_PAGE_SIZE;
  platform::PrepareFill(0x5A, size);
  std::vector<area_id> made;
  std::vector<unsigned char*> bytes;
  for (size_t want : {size, size, 2 * size}) {
    void* addr = nullptr;
    area_id const a =
        create_area("ahead", &addr, B_ANY_ADDRESS, want, B_NO_LOCK, B_READ_AREA | B_WRITE_AREA);
    ASSERT_GT(a, 0);
    ASSERT_EQ(platform::FillArea(a, 0x5A), B_OK);
    auto* b = static_cast<unsigned char*>(addr);
    EXPECT_EQ(std::count(b, b + want, 0x5A), static_cast<long>(want)) << want;
    b[want - 1] = 1;
    made.push_back(a);
    bytes.push_back(b);
  }
  EXPECT_EQ(bytes[0][size - 1], 1);
  EXPECT_EQ(bytes[1][size - 2], 0x5A);
  EXPECT_EQ(bytes[2][size - 1], 0x5A);
  for (area_id a : made) EXPECT_EQ(delete_area(a), B_OK);
}

TEST(Area, LockedAreaTakesItsPagesAsTheyAreTouchedAndStaysLockedAfterAFill) {
  size_t const size = 256 * B_PAGE_SIZE;
  bool const mayLock = MayLock(size);
  void* addr = nullptr;
  area_id const a =
      create_area("locked", &addr, B_ANY_ADDRESS, size, B_FULL_LOCK, B_READ_AREA | B_WRITE_AREA);
  ASSERT_GT(a, 0);
  // Creating it faults in none of its pages; a write brings in that page alone.
  EXPECT_EQ(ResidentPages(addr, size), 0u);
  static_cast<unsigned char*>(addr)[3 * B_PAGE_SIZE] = 1;
  EXPECT_EQ(ResidentPages(addr, size), 1u);
  if (mayLock) {
    EXPECT_NE(MappingFlags(addr).find(" lo "), std::string::npos) << MappingFlags(addr);
    // A fill large enough to map fresh pages keeps the area locked.
    ASSERT_EQ(platform::FillArea(a, 0x11), B_OK);
    EXPECT_NE(MappingFlags(addr).find(" lo "), std::string::npos) << MappingFlags(addr);
    EXPECT_EQ(static_cast<unsigned char*>(addr)[size - 1], 0x11);
  }
  EXPECT_EQ(delete_area(a), B_OK);
}

}  // namespace area_test
