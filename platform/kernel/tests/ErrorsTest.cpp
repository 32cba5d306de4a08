#include <gtest/gtest.h>
#include "platform/kernel/Errors.h"

TEST(PlatformStatus, DocumentedValues) {
  EXPECT_EQ(B_PERMISSION_DENIED, -2147483646);
  EXPECT_EQ((uint32_t)B_ENTRY_NOT_FOUND, 0x80006003u);
  EXPECT_EQ((uint32_t)B_DEV_DOOR_OPEN, 0x8000A012u);
  EXPECT_EQ((uint32_t)B_POSIX_ECONNREFUSED, 0x80007020u);
}
