// The external commands of RTXSystem: each an argument vector run by the
// platform's command runner, logged before it runs with secrets masked.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "RTXDebug.h"
#include "RTXSystem.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/OS.h"
#include "platform/storage/SystemPaths.h"
#include "remfold/MountCommandLine.h"

using platform::Command;
using platform::CommandRunner;
using platform::RunResult;

namespace {

// The machine's program folders, in the order its search path gives them.
char const* const M_ProgramFolders[] = {"/boot/home/config/bin", "/boot/beos/bin"};

// The machine's own copy of a program, as a system path.
std::optional<std::string> MachineProgram(char const* name) {
  for (char const* folder : M_ProgramFolders) {
    std::string path = std::string(folder) + "/" + name;
    if (CommandRunner::FindProgram(path)) return path;
  }
  return std::nullopt;
}

// The machine's program, else the host's program of that name (PATH).
std::string MachineOrHost(char const* name) {
  std::optional<std::string> own = MachineProgram(name);
  return own ? *own : std::string(name);
}

// The programs the recorder starts that are built with it (remfold_mount,
// and the server it starts in turn) lie beside the recorder's own program
// file when the machine has no copy of its own: the build puts them there.
std::string MachineOrBeside(char const* name) {
  if (std::optional<std::string> own = MachineProgram(name)) return *own;
  std::error_code ec;
  std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::string const beside = (self.parent_path() / name).string();
    if (beside.rfind("/boot", 0) != 0 && CommandRunner::FindProgram(beside)) return beside;
  }
  return name;
}

std::string Text(char const* s) { return s != nullptr ? s : ""; }

// A mount name must stay one folder of the boot volume.
bool PlainName(char const* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strchr(name, '/') != nullptr) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

std::string MountPoint(char const* name) { return std::string("/boot/") + name; }

// The program's exit status as the signed byte it returned; -1 when it
// could not be run or did not end by itself.
int Status(char const* operation, Command const& command, RunResult const& r) {
  switch (r.outcome) {
    case RunResult::Outcome::Exited: return r.SignedExitCode();
    case RunResult::Outcome::Running: return 0;
    case RunResult::Outcome::SpawnFailed:
      Printf("%s: cannot run %s (%s)", operation, command.Program().c_str(),
             r.spawnErrno != 0 ? std::strerror(r.spawnErrno) : "not found");
      return -1;
    case RunResult::Outcome::Signaled:
    case RunResult::Outcome::TimedOut:
      Printf("%s: %s ended by signal %d", operation, command.Program().c_str(), r.termSignal);
      return -1;
  }
  return -1;
}

void Announce(char const* operation, Command const& command) {
  Printf("%s: %s", operation, command.Describe().c_str());
}

int Run(char const* operation, Command const& command) {
  Announce(operation, command);
  return Status(operation, command, CommandRunner::Run(command));
}

// Scripts that rewrite the network set-up run only when the setting allows.
constexpr char const* kScriptsSetting = "MORVU_ALLOW_SYSTEM_SCRIPTS";

int RunSystemScript(char const* operation, Command const& command) {
  Announce(operation, command);
  char const* allowed = std::getenv(kScriptsSetting);
  if (allowed == nullptr || std::strcmp(allowed, "1") != 0) {
    Printf("%s: not run; it changes the network set-up (%s=1 allows it)", operation,
           kScriptsSetting);
    return -1;
  }
  return Status(operation, command, CommandRunner::Run(command));
}

int Refuse(char const* operation, char const* what, char const* value) {
  Printf("%s: refused %s \"%s\"", operation, what, value != nullptr ? value : "");
  return -1;
}

}  // namespace

int RTXSystem::SyncCommand() { return Run("Sync", Command(MachineOrHost("sync"))); }

int RTXSystem::NetCifsmountCommand(char* address, char* workgroup, char* serverName, char* share,
                                   char* user, char* password, char* mountName) {
  if (!PlainName(mountName)) return Refuse("NetCifsmount", "mount name", mountName);
  // No CIFS on the host: only the machine's own program can mount a share.
  std::optional<std::string> own = MachineProgram("cifsmount");
  Command command(own ? *own : "/boot/beos/bin/cifsmount");
  command.Arg("-I").Arg(Text(address)).Arg("-W").Arg(Text(workgroup));
  command.Arg("\\\\" + Text(serverName) + "\\" + Text(share));
  // The password through an inherited pipe, never on the command line (the
  // PASSWD_FD of mount.cifs), "-" in its place there.
  command.Arg(MountPoint(mountName)).SecretArg(remfold::kPasswordPlaceholder).Arg(Text(user));
  command.SecretInput(remfold::kPasswordVariable, Text(password));
  return Run("NetCifsmount", command);
}

int RTXSystem::NetFTPmountCommand(char* address, char*, char* serverName, char*, char* user,
                                  char* password, char* mountName) {
  if (!PlainName(mountName)) return Refuse("NetFTPmount", "mount name", mountName);
  Command command =
      remfold::MountCommand(MachineOrBeside(remfold::kMountProgram), MountPoint(mountName),
                            Text(address), Text(user), Text(password), Text(serverName));
  return Run("NetFTPmount", command);
}

int RTXSystem::NetUnmountCommand(char const* mountName) {
  if (!PlainName(mountName)) return Refuse("NetUnmount", "mount name", mountName);
  std::optional<std::string> own = MachineProgram("unmount");
  if (own) return Run("NetUnmount", Command(*own).Arg(MountPoint(mountName)));
  // Network volumes are user-space mounts inside the machine root.
  Command command("fusermount3");
  command.Arg("-u").Arg(platform::SystemPaths::ToHost(MountPoint(mountName)));
  return Run("NetUnmount", command);
}

int RTXSystem::NetQuitServerCommand() {
  return Run("NetQuitServer", Command(MachineOrBeside("remfold_quit_server")));
}

int RTXSystem::RestartDesktopCommand() {
  Printf("Restarting Desktop");
  Command tracker("/boot/beos/system/Tracker");
  Status("RestartDesktop", tracker, CommandRunner::Launch(tracker));
  snooze(1000000);
  Command deskbar("/boot/beos/system/Deskbar");
  return Status("RestartDesktop", deskbar, CommandRunner::Launch(deskbar));
}

int RTXSystem::InstallBONECommand() {
  return RunSystemScript("Sync", Command("/boot/home/bone_install/do_bone_install"));
}

int RTXSystem::SetNetCommand(int which) {
  char const* script = which == 0   ? "firstinstall"
                       : which == 1 ? "setnetserver"
                       : which == 2 ? "setbone"
                                    : "";
  return RunSystemScript("SetNet", Command(std::string("/boot/home/net_switch/") + script));
}

int RTXSystem::PingCommand(char const* host) {
  // A host is never empty and never begins like an option.
  if (host == nullptr || host[0] == '\0' || host[0] == '-') return Refuse("Ping", "host", host);
  Command command(MachineOrHost("ping"));
  command.Arg("-c").Arg("3").Arg(host);
  return Run("Ping", command);
}
