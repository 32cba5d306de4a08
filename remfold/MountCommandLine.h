// The command line of remfold_mount, the tool that mounts an FTP server as a
// volume:
//
//   remfold_mount directory address username password [options]
//
// directory is the mount point, a path of the machine's name space
// ("/boot/mnt"; the tool maps it into the machine root), address the FTP
// server's host name or address, username and password its login. Each
// further argument holds one or more name=value options; the tool joins them
// with single blanks. The tool ends with the mount's status as its exit
// status: 0 mounted, or a negative code.
//
// The password never travels on the command line, where any user of the
// host reads it in the process list: the recorder gives the tool a pipe on
// an inherited descriptor whose number the environment variable PASSWD_FD
// holds (as mount.cifs takes it), and "-" in the password's place. A tool
// started without PASSWD_FD takes the argument itself as the password.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/exec/CommandRunner.h"
#include "platform/kernel/Files.h"

namespace remfold {

constexpr char const* kMountProgram = "remfold_mount";
constexpr char const* kPasswordVariable = "PASSWD_FD";
constexpr char const* kPasswordPlaceholder = "-";
// The longest password the tool reads from its descriptor.
constexpr size_t kMaxPassword = 4096;

// Exit statuses of a failed mount.
enum : int {
  kMountNoConnection = -100,    // the server cannot be reached
  kMountLoginRefused = -101,    // unknown user or wrong password
  kMountAlreadyMounted = -102,  // the server is mounted for this user already
};

// The mount of a network volume: the options "volume=//" with the server
// name and "rfcconform=false". The password goes through the descriptor;
// descriptions show its place as "********" and leave the last option out.
inline platform::Command MountCommand(std::string const& program, std::string const& directory,
                                      std::string const& address, std::string const& user,
                                      std::string const& password, std::string const& serverName) {
  platform::Command command(program);
  command.Arg(directory).Arg(address).Arg(user).SecretArg(kPasswordPlaceholder);
  command.SecretInput(kPasswordVariable, password);
  command.Arg("volume=//" + serverName);
  command.UnloggedArg("rfcconform=false");
  return command;
}

// The tool's side: the password of its command line's password argument.
// With PASSWD_FD set, everything on that descriptor up to its end (at most
// kMaxPassword bytes, a final line feed dropped), the descriptor closed
// afterwards; false when it names no readable descriptor or holds more.
// Without it, the argument itself.
inline bool ReadMountPassword(char const* argument, std::string* password) {
  char const* fd = std::getenv(kPasswordVariable);
  if (fd == nullptr) {
    *password = argument != nullptr ? argument : "";
    return true;
  }
  char* end = nullptr;
  long const n = std::strtol(fd, &end, 10);
  if (end == fd || *end != '\0' || n < 0 || n > 1024) return false;
  int const descriptor = static_cast<int>(n);
  std::string text;
  char buffer[512];
  bool ok = true;
  for (;;) {
    ssize_t const got = platform::files::Read(descriptor, buffer, sizeof buffer);
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kMaxPassword) {
      ok = false;
      break;
    }
  }
  platform::files::Close(descriptor);
  if (!ok) return false;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  *password = std::move(text);
  return true;
}

}  // namespace remfold
