// One open serial line over a host tty (a real port, a USB adapter or a
// pseudo-terminal): raw mode, line settings, and reads and writes whose
// time-outs run in Clock time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

#include "platform/kernel/OS.h"
#include "platform/serial/Line.h"

namespace platform::serial {

class TtyLine {
 public:
  TtyLine() = default;
  ~TtyLine();
  TtyLine(TtyLine const&) = delete;
  TtyLine& operator=(TtyLine const&) = delete;

  // Opens the device for exclusive use and applies the stored settings.
  // The descriptor (> 0), or a negative status: B_BUSY when another user
  // holds the line, B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED, B_BAD_VALUE for
  // something that is not a tty.
  int Open(std::string const& path);
  // Wakes blocked readers and writers (they return B_CANCELED), then closes.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  std::string const& Path() const { return path_; }

  // Stores the settings and, when open, applies them (see ConfigureLine).
  // When the device refuses them the stored settings stay as they were.
  status_t Configure(LineSettings const& settings);
  LineSettings const& Settings() const { return settings_; }

  // Up to size bytes: waits until at least one is there, at most timeout µs
  // (0 no wait, B_INFINITE_TIMEOUT for ever). The count (0 after a time-out)
  // or a negative status (B_IO_ERROR after a hang-up, B_CANCELED on Close).
  ssize_t Read(void* buffer, size_t size, bigtime_t timeout);
  // Waits the same way; the count of bytes waiting (0 after a time-out).
  ssize_t WaitForInput(bigtime_t timeout);
  // Writes all of it unless the output stays full for timeout µs: the count
  // written, or B_TIMED_OUT when nothing could be written.
  ssize_t Write(void const* buffer, size_t size, bigtime_t timeout);
  status_t DiscardInput();
  status_t DiscardOutput();

 private:
  ssize_t Available() const;

  int fd_ = -1;
  std::string path_;
  LineSettings settings_;
  std::atomic<bool> closing_{false};
  // Operations hold it shared; Close takes it exclusive once they have left.
  mutable std::shared_mutex use_;
};

}  // namespace platform::serial
