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
#pragma once

#include <string>

#include "platform/exec/CommandRunner.h"

namespace remfold {

constexpr char const* kMountProgram = "remfold_mount";

// Exit statuses of a failed mount.
enum : int {
  kMountNoConnection = -100,    // the server cannot be reached
  kMountLoginRefused = -101,    // unknown user or wrong password
  kMountAlreadyMounted = -102,  // the server is mounted for this user already
};

// The mount of a network volume: the options "volume=//" with the server
// name and "rfcconform=false". The password is one argument that
// descriptions show as "********"; the last option is left out of them.
inline platform::Command MountCommand(std::string const& program, std::string const& directory,
                                      std::string const& address, std::string const& user,
                                      std::string const& password, std::string const& serverName) {
  platform::Command command(program);
  command.Arg(directory).Arg(address).Arg(user).SecretArg(password);
  command.Arg("volume=//" + serverName);
  command.UnloggedArg("rfcconform=false");
  return command;
}

}  // namespace remfold
