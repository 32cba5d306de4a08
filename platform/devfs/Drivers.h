// Device-file facade: open, close, read, write, positioned read and write and
// control of a device path. Paths registered in the DeviceRegistry are served
// in-process; all others go to Linux, so real devices (a tty, /dev/sgN) work.
// Results are descriptors, byte counts or platform statuses (negative).
#pragma once

#include <sys/types.h>

#include "platform/kernel/OS.h"

// `flags` are the open(2) flags (O_RDONLY, O_WRONLY, O_RDWR, O_NONBLOCK ...).
int dev_open(const char* path, int flags);
status_t dev_close(int fd);
ssize_t dev_read(int fd, void* buffer, size_t length);
ssize_t dev_write(int fd, const void* buffer, size_t length);
// Without moving the descriptor's position.
ssize_t read_pos(int fd, off_t pos, void* buffer, size_t length);
ssize_t write_pos(int fd, off_t pos, const void* buffer, size_t length);
// Linux devices get ioctl(fd, op, data); its non-negative result is returned.
status_t dev_ioctl(int fd, uint32 op, void* data, size_t length);
