// The console's key input on the terminal the recorder was started from:
// whether a descriptor is a terminal, its key mode (a key at a time, no
// echo, the flow-control keys as keys) and back, and a wait for input that
// another thread can cut short; and a tty opened as a wire.
#pragma once

#include <sys/types.h>  // ssize_t

#include <cstdio>
#include <memory>
#include <string>

namespace platform::serial {

bool IsTerminal(int fd);
bool IsTerminal(FILE* stream);

// Opens a tty (a port, a pseudo-terminal's end) for raw bytes both ways: no
// echo, no line discipline, reads that do not wait. The descriptor, or -1.
int OpenRawLine(std::string const& path);

// Puts a terminal into key mode; Restore (or the destructor) gives it its
// settings back. Interrupt keys stay the terminal's.
class KeyMode {
 public:
  KeyMode();
  ~KeyMode();
  KeyMode(KeyMode const&) = delete;
  KeyMode& operator=(KeyMode const&) = delete;
  // False (nothing changed) when fd is no terminal.
  bool Enter(int fd);
  void Restore();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved;
};

// Waits for input on a descriptor, or for Wake from another thread.
class InputWait {
 public:
  enum Outcome { kInput, kWoken, kTimedOut, kFailed };
  InputWait() = default;
  ~InputWait();
  InputWait(InputWait const&) = delete;
  InputWait& operator=(InputWait const&) = delete;
  bool Open();
  void Close();
  void Wake();
  // fd < 0 waits for the wake-up alone. timeoutMs >= 0.
  Outcome Wait(int fd, int timeoutMs);
  // The bytes read, 0 at the end of input, -1 on an error (not EINTR or EAGAIN
  // alone: those give -2, try again).
  static ssize_t Read(int fd, void* buffer, size_t size);

 private:
  int pipe[2] = {-1, -1};
};

}  // namespace platform::serial
