/*
 * Pins the numeric values of a few status codes and checks how host errno values turn into them,
 * one table row per errno, so that a renumbered constant or a changed mapping shows up here.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/kernel/Errors.h"

TEST(PlatformStatus, DocumentedValues) {
  EXPECT_EQ(B_PERMISSION_DENIED, -2147483646);
  // Status codes are negative as signed numbers, so the cast lets them be compared with their hex
  // form; B_PERMISSION_DENIED above, -2147483648 + 2, would read 0x80000002.
  EXPECT_EQ((uint32_t)B_ENTRY_NOT_FOUND, 0x80006003u);
  EXPECT_EQ((uint32_t)B_DEV_DOOR_OPEN, 0x8000A012u);
  EXPECT_EQ((uint32_t)B_POSIX_ECONNREFUSED, 0x80007020u);
}

TEST(PlatformStatus, FromErrno) {
  // EACCES and EPERM share one status, so the mapping cannot be reversed. The last row, EHWPOISON,
  // expects the general B_ERROR.
  const struct {
    int err;
    status_t status;
  } cases[] = {
      {0, B_OK},
      {ENOENT, B_ENTRY_NOT_FOUND},
      {EEXIST, B_FILE_EXISTS},
      {EACCES, B_PERMISSION_DENIED},
      {EPERM, B_PERMISSION_DENIED},
      {ENOMEM, B_NO_MEMORY},
      {ENOSPC, B_DEVICE_FULL},
      {ENAMETOOLONG, B_NAME_TOO_LONG},
      {ENOTDIR, B_NOT_A_DIRECTORY},
      {EISDIR, B_IS_A_DIRECTORY},
      {ENOTEMPTY, B_DIRECTORY_NOT_EMPTY},
      {EROFS, B_READ_ONLY_DEVICE},
      {EMFILE, B_NO_MORE_FDS},
      {ELOOP, B_LINK_LIMIT},
      {EXDEV, B_CROSS_DEVICE_LINK},
      {EINTR, B_INTERRUPTED},
      {EAGAIN, B_WOULD_BLOCK},
      {ETIMEDOUT, B_TIMED_OUT},
      {EBUSY, B_BUSY},
      {EINVAL, B_BAD_VALUE},
      {EIO, B_IO_ERROR},
      {ECONNREFUSED, B_POSIX_ECONNREFUSED},
      {ECONNRESET, B_POSIX_ECONNRESET},
      {EADDRINUSE, B_POSIX_EADDRINUSE},
      {ENOTCONN, B_POSIX_ENOTCONN},
      {EPIPE, B_POSIX_EPIPE},
      {EHOSTUNREACH, B_POSIX_EHOSTUNREACH},
      {EINPROGRESS, B_POSIX_EINPROGRESS},
      {ENOTTY, B_POSIX_ENOTTY},
      {EHWPOISON, B_ERROR},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform_status_from_errno(c.err), c.status) << "errno " << c.err;
}
