// Device files served in-process. A simulator registers a path such as
// "/dev/misc/morvu/MorvuRTC" with a handler; the dev_* calls (Drivers.h) then
// serve that path through the handler, and every other path goes to Linux.
// An open registered path is a real descriptor (an eventfd), so its number
// never collides with a file's.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/OS.h"

namespace platform {

class DeviceHandler;

// The lock of a simulated device. A device's state moves on whichever
// thread calls it (a board runs its audio up to "now" under it), so a
// real-time caller, an interrupt or the system tick, may find it held by a
// thread of normal priority that a busy host hardly runs. The holder takes
// on the priority of the waiters it keeps, so it cannot keep them long.
class DeviceMutex {
 public:
  DeviceMutex();
  ~DeviceMutex();
  DeviceMutex(const DeviceMutex&) = delete;
  DeviceMutex& operator=(const DeviceMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

 private:
  pthread_mutex_t m_;
};

// One open of a registered path.
class DeviceFile {
 public:
  int Fd() const { return fd_; }
  int Flags() const { return flags_; }  // the open(2) flags given to dev_open
  const std::string& Path() const { return path_; }
  // Set (under the handler's mutex) when the descriptor is closed.
  bool Closed() const { return closed_.load(); }

  void* cookie = nullptr;  // the handler's own per-open data

 private:
  friend class DeviceRegistry;
  int fd_ = -1;
  int flags_ = 0;
  std::string path_;
  std::atomic<bool> closed_{false};
  std::atomic<off_t> position_{0};
};

// Base of a simulated device. Calls may come from several threads at once;
// a handler guards its state with Mutex() and blocks with WaitFor, which the
// Clock sees (Virtual time, WaitIdle) and which a close of the file ends.
class DeviceHandler {
 public:
  virtual ~DeviceHandler() = default;

  // A negative status refuses the open.
  virtual status_t Open(DeviceFile& file);
  // The descriptor was closed; calls blocked in WaitFor on it have been woken and fail.
  virtual void Close(DeviceFile& file);
  // The last call on the file has returned; release file.cookie here.
  virtual void Free(DeviceFile& file);
  // Byte count, or a negative status. `pos` is the file position (dev_read)
  // or the position given to read_pos.
  virtual ssize_t Read(DeviceFile& file, off_t pos, void* buffer, size_t length);
  virtual ssize_t Write(DeviceFile& file, off_t pos, const void* buffer, size_t length);
  virtual status_t Control(DeviceFile& file, uint32 op, void* data, size_t length);
  // True for a device whose state follows each call at once (a reset, a
  // clock change or a load is over when its call returns), so the settling
  // time that real hardware is given after such a call may be skipped.
  virtual bool SettlesAtOnce() const { return false; }

 protected:
  DeviceMutex& Mutex() { return mutex_; }

  // With `lk` holding Mutex(): waits until pred() holds (B_OK), the Clock
  // deadline passes (B_TIMED_OUT) or the file is closed (B_FILE_ERROR).
  template <class Pred>
  status_t WaitFor(std::unique_lock<DeviceMutex>& lk, DeviceFile& file, bigtime_t deadline,
                   Pred pred) {
    bool closed = false;
    bool ok = Clock::Get().WaitUntil(lk, cond_, deadline, [&] {
      closed = file.Closed();
      return closed || pred();
    });
    if (closed) return B_FILE_ERROR;
    return ok ? B_OK : B_TIMED_OUT;
  }

  // After changing state under Mutex(): wakes every WaitFor of this device.
  void NotifyAll() { cond_.NotifyAll(); }

 private:
  friend class DeviceRegistry;
  DeviceMutex mutex_;
  Condition cond_;
};

class DeviceRegistry {
 public:
  static DeviceRegistry& Get();

  // B_BAD_VALUE for a path that is not absolute or holds "." or ".."
  // components, B_FILE_EXISTS when the path (or a folder of that name) is taken.
  status_t Register(const std::string& path, std::shared_ptr<DeviceHandler> handler);
  // Files already open stay served until they are closed.
  status_t Unregister(const std::string& path);

  bool IsRegistered(const std::string& path) const;
  // True when registered paths lie below `path` (it shows as a folder).
  bool IsDirectory(const std::string& path) const;
  // Names directly below the folder `dir`, sorted: registered devices and
  // the folders leading to deeper ones.
  std::vector<std::string> List(const std::string& dir) const;

  // The dev_* calls.
  int Open(const char* path, int flags);
  status_t Close(int fd);
  ssize_t Read(int fd, void* buffer, size_t length);
  ssize_t Write(int fd, const void* buffer, size_t length);
  ssize_t ReadPos(int fd, off_t pos, void* buffer, size_t length);
  ssize_t WritePos(int fd, off_t pos, const void* buffer, size_t length);
  status_t Control(int fd, uint32 op, void* data, size_t length);
  bool IsDeviceFd(int fd) const;
  // The open device's SettlesAtOnce; false for a descriptor Linux serves.
  bool SettlesAtOnce(int fd) const;

  // "/dev//misc/x/" -> "/dev/misc/x"; empty when refused.
  static std::string Normalize(const std::string& path);

 private:
  DeviceRegistry() = default;
  struct Impl;
  Impl& impl() const;
};

}  // namespace platform
