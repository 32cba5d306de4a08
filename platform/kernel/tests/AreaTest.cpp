#include <cstring>

#include "TestUtil.h"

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
