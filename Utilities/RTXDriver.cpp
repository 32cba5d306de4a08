#include "RTXDriver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel/OS.h"

namespace {

int Status(long r) { return r < 0 ? platform_status_from_errno(errno) : static_cast<int>(r); }

}  // namespace

int RTXDriver::Open(char const* path, int mode, int unit) {
  if (path == nullptr) return B_BAD_VALUE;
  char full[kMaxPath + 1];
  if (std::strlen(path) > static_cast<size_t>(kMaxPath)) return B_NAME_TOO_LONG;
  std::strcpy(full, path);
  if (char* hash = std::strchr(full, '#')) *hash = static_cast<char>('0' + unit);
  int flags = mode == 1 ? O_WRONLY : mode == 2 ? O_RDWR : O_RDONLY;
  return Status(::open(full, flags | O_CLOEXEC));
}

int RTXDriver::Close(int fd) { return Status(::close(fd)); }

long RTXDriver::Read(int fd, void* buffer, unsigned long size) {
  return Status(::read(fd, buffer, size));
}

long RTXDriver::Write(int fd, void const* buffer, unsigned long size) {
  return Status(::write(fd, buffer, size));
}

long RTXDriver::ReadPos(int fd, long long position, void* buffer, unsigned long size) {
  return Status(::pread(fd, buffer, size, position));
}

long RTXDriver::WritePos(int fd, long long position, void const* buffer, unsigned long size) {
  return Status(::pwrite(fd, buffer, size, position));
}

int RTXDriver::Control(int fd, unsigned long request, void* argument, int) {
  return Status(::ioctl(fd, request, argument));
}

bool RTXDriver::PathExists(char const* path) {
  struct stat st;
  return path != nullptr && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int RTXDriver::LocateAtapiDriver(char*) { return 0; }

int RTXDriver::CDDeviceWritable(int) { return 0; }
