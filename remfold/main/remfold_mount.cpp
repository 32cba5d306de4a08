// remfold_mount directory address username password [options]: mounts an
// FTP server as a volume at directory. It starts remfold_server when its
// port is missing, packs address, user, password and options into the mount
// data and mounts the volume; the mounted volume is then served by a
// process of its own (the FUSE session) until the folder is unmounted. The
// tool ends with the mount's status.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/exec/CommandRunner.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/PortExport.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/ProgramOptions.h"
#include "platform/storage/SystemPaths.h"
#include "remfold/MountCommandLine.h"
#include "remfold/mount/FuseBridge.h"
#include "remfold/mount/UsfsClient.h"
#include "remfold/usfs/MountData.h"

#define USFS_NAME "REMFOLD"
#define USFS_APP_SIG "application/vnd.kx.remfold-server"

namespace {

// The program that carries the server's signature: beside this one.
std::string ServerProgram() {
  std::string path = platform::files::ProgramFile();
  if (!path.empty()) {
    path = path.substr(0, path.rfind('/') + 1) + "remfold_server";
    if (platform::files::CanRun(path)) return path;
  }
  return "remfold_server";
}

constexpr char const* kUsage =
    "Usage: remfold_mount DIRECTORY ADDRESS USER PASSWORD [NAME=VALUE ...]\n"
    "       remfold_mount --help\n"
    "\n"
    "Mounts the FTP server at ADDRESS on the folder DIRECTORY (FUSE), starting\n"
    "remfold_server when it is not running, and links the volume into the\n"
    "machine root's volumes/. fusermount3 -u DIRECTORY unmounts it.\n"
    "\n"
    "  DIRECTORY   the mount point (a path of the machine, /boot/...)\n"
    "  ADDRESS     the FTP server's host name or address\n"
    "  USER        the login\n"
    "  PASSWORD    the password; with PASSWD_FD set it is read from that\n"
    "              descriptor instead (give \"-\" here), so that it stands on no\n"
    "              command line: PASSWD_FD=3 remfold_mount ... - 3<file\n"
    "  NAME=VALUE  mount options, e.g. volume=NAME, rfcconform=false (needed\n"
    "              for pyftpdlib and vsftpd)\n"
    "  --help      prints this text\n"
    "\n"
    "Exit status: 0 mounted; -100 no connection, -101 login refused, -102\n"
    "mounted already.\n";

// The tool's own text for a short command line, which callers know.
void print_help() {
  fprintf(stderr,
          "Missing arguments!\n\nUsage:\nremfold_mount directory address username password "
          "[options]\n\ndirectory ... mounting point.\naddress ... of the FTP server.\n"
          "username ... to log in to the FTP server.\npassword ... to log in to the FTP "
          "server.\noptions ... are optional, see documentation for available options.\n");
}

bool start_server() {
  if (open_usfs_server_etc(USFS_NAME)) {
    close_usfs_server();
    return true;
  }
  fprintf(stderr, "REMFOLD Server is not running. Starting server ...\n");
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Null;
  options.errors = platform::RunOptions::Output::Null;
  platform::CommandRunner::Launch(platform::Command(ServerProgram()), options);
  fprintf(stderr, "Waiting...\n");
  bool up = open_usfs_server_etc(USFS_NAME);
  for (int retries = 0; !up && retries < 300; ++retries) {
    fprintf(stderr, ".");
    snooze(100000);
    up = open_usfs_server_etc(USFS_NAME);
  }
  fprintf(stderr, "\n");
  if (up) close_usfs_server();
  return up;
}

char* append_options(int count, char** args) {
  size_t length = 1;
  for (int i = 0; i < count; ++i) length += strlen(args[i]) + (i > 0 ? 1 : 0);
  auto* text = static_cast<char*>(malloc(length));
  if (text == nullptr) return nullptr;
  text[0] = '\0';
  for (int i = 0; i < count; ++i) {
    if (i > 0) strcat(text, " ");
    strcat(text, args[i]);
  }
  return text;
}

void verify_args(void*, const char*, const char*, const char*, const char*) {}

// The system's text for a status.
const char* StatusText(status_t status) {
  switch (status) {
    case B_ENTRY_NOT_FOUND: return strerror(ENOENT);
    case B_NOT_A_DIRECTORY: return strerror(ENOTDIR);
    case B_PERMISSION_DENIED: return strerror(EACCES);
    case B_NO_MEMORY: return strerror(ENOMEM);
    case B_BAD_VALUE: return strerror(EINVAL);
    default: return status == -1 || status == B_ERROR ? "General system error" : strerror(status);
  }
}

void PrintMountError(status_t status, const char* address, const char* user) {
  switch (status) {
    case remfold::kMountNoConnection:
      fprintf(stderr, "Could not connect to FTP server '%s'\n", address);
      break;
    case remfold::kMountLoginRefused:
      fprintf(stderr, "FTP server does not know user '%s' or invalid password\n", user);
      break;
    case remfold::kMountAlreadyMounted:
      fprintf(stderr, "Server already mounted with this users '%s'\n", user);
      break;
    default: fprintf(stderr, "Could not connect to ftp server: %s\n", StatusText(status)); break;
  }
}

struct Mounting {
  int reportFd;
  int keptErrors = -1;  // the tool's standard error, kept for the volume's end

  std::string mountPoint;  // host path
  std::string link;        // the volume's entry in the machine's volumes, once made
  std::string name;        // the volume's name
};

// The volume's name: the option "volume" (its leading "/" dropped, as the
// recorder gives "//server"), else host + "_" + user as the server names it.
std::string VolumeName(const char* options, const char* address, const char* user) {
  const char* start = nullptr;
  size_t length = 0;
  std::string name;
  if (parse_string_option(options, "volume", &start, &length))
    UnescapeOption(std::string(start, length).c_str(), &name);
  if (name.empty()) name = std::string(address) + "_" + user;
  name.erase(0, name.find_first_not_of('/'));
  for (char& c : name)
    if (c == '/') c = ':';
  return name;
}

// Mounted, the volume shows among the machine's volumes under its name, as
// the system lists a mounted volume: a link to the mount point there (when
// the mount point is not one of them by itself and the name is free).
void Publish(Mounting* m) {
  std::string const volumes = platform::SystemPaths::VolumesFolder();
  if (m->name.empty() || m->name[0] == '.' || m->name.size() >= 256) return;
  // A folder of the volumes folder is a volume by itself already.
  if (m->mountPoint.rfind(volumes + "/", 0) == 0 &&
      m->mountPoint.find('/', volumes.size() + 1) == std::string::npos)
    return;
  std::string const link = volumes + "/" + m->name;
  if (platform::files::Info(link, false).exists) return;
  platform::files::MakeFolder(volumes, 0755);
  if (platform::files::MakeLink(m->mountPoint, link)) m->link = link;
}

void Withdraw(Mounting* m) {
  if (m->link.empty()) return;
  if (platform::files::LinkTarget(m->link) == m->mountPoint) platform::files::RemoveFile(m->link);
  m->link.clear();
}

// The status goes to the waiting tool; a mounted volume then lets go of the
// tool's output, so that whoever ran the tool sees it end.
void Report(status_t status, void* context) {
  auto* m = static_cast<Mounting*>(context);
  if (status == B_OK) Publish(m);
  int const fd = m->reportFd;
  int32 const value = status;
  ssize_t const ignored = platform::files::Write(fd, &value, sizeof value);
  (void)ignored;
  platform::files::Close(fd);
  if (status == B_OK) {
    // A terminal or a file keeps hearing from the volume (its end); a pipe
    // is let go, so that whoever reads it sees the tool end.
    m->keptErrors = platform::process::KeepStandardError();
    platform::process::ReleaseStandardStreams();
  }
}

// The volume ended by a signal or by its folder gone from this namespace:
// the process is about to exit.
void Ended(void* context) {
  auto* m = static_cast<Mounting*>(context);
  Withdraw(m);
  platform::kernel::UnexportAllPorts();
}

// Everything but the arguments' check, in the process that serves the
// volume once it is mounted.
int Mount(int argc, char** argv, const std::string& mountPoint, const std::string& password,
          int reportFd) {
  if (!start_server()) {
    fprintf(stderr, "Could not start remfold_server!\n");
    return -1;
  }
  char* options = append_options(argc - 5, argv + 5);
  const char* strings[3] = {argv[2], argv[3], password.c_str()};
  void* data = options != nullptr ? driver_marshal_arguments(3, strings, options) : nullptr;
  Mounting mounting{reportFd, -1, mountPoint, "",
                    options != nullptr ? VolumeName(options, argv[2], argv[3]) : ""};
  free(options);
  if (data == nullptr) {
    fprintf(stderr, "Out of memory!\n");
    return -1;
  }
  verify_args(data, argv[2], argv[3], password.c_str(), nullptr);
  int32 length = 0;
  memcpy(&length, data, sizeof length);
  status_t status = -1;
  if (open_usfs_server_etc(USFS_NAME)) {
    status = remfold::MountFtpVolume(mounting.mountPoint, data, size_t(length) + 7, Report,
                                     &mounting, Ended);
    Withdraw(&mounting);
    // A served volume's notification request may still be out on the
    // connection: it goes with the process, and so do the names of its
    // reply ports.
    if (status != B_OK && status != remfold::kMountServerEnded) close_usfs_server();
    platform::kernel::UnexportAllPorts();
  } else {
    Report(status, &mounting);
  }
  if (status == remfold::kMountServerEnded) {
    if (mounting.keptErrors >= 0) {
      dprintf(mounting.keptErrors, "remfold_server has ended: %s is unmounted\n",
              mounting.mountPoint.c_str());
      platform::files::Close(mounting.keptErrors);
    }
    status = -1;
  } else if (status < 0) {
    PrintMountError(status, argv[2], argv[3]);
  }
  free(data);
  return status;
}

// The mount point on the host: a path of the machine ("/boot/...", or one
// that names a folder of its volumes) is mapped into the machine root; any
// other absolute path names the host's own folder; a relative one is taken
// from the current folder. 0, or why it cannot be the mount point.
status_t MountPointOnHost(const char* given, std::string* host) {
  auto isFolder = [](const std::string& path, bool* exists) {
    platform::files::PathInfo const info = platform::files::Info(path);
    *exists = *exists || info.exists;
    return info.folder;
  };
  bool exists = false;
  std::string const path = given;
  if (path.empty() || path[0] != '/') {
    *host = path;
  } else {
    std::string const mapped = platform::SystemPaths::ToHost(path);
    bool const machinePath = path == "/boot" || path.rfind("/boot/", 0) == 0;
    *host = machinePath || isFolder(mapped, &exists) ? mapped : path;
  }
  if (isFolder(*host, &exists)) return B_OK;
  return exists ? B_NOT_A_DIRECTORY : B_ENTRY_NOT_FOUND;
}

}  // namespace

int main(int argc, char** argv) {
  int const usage = platform::CheckProgramOptions(argc, argv, "remfold_mount", kUsage);
  if (usage >= 0) return usage;
  if (argc < 5) {
    print_help();
    return -1;
  }
  std::string password;
  bool const onCommandLine = getenv(remfold::kPasswordVariable) == nullptr;
  if (!remfold::ReadMountPassword(argv[4], &password)) {
    fprintf(stderr, "Could not read the password from %s\n", remfold::kPasswordVariable);
    return -1;
  }
  // A password given as an argument is out of the process list at once
  // (PASSWD_FD keeps it off the command line altogether).
  if (onCommandLine)
    for (char* p = argv[4]; *p != '\0'; ++p) *p = '*';
  std::string mountPoint;
  if (status_t const point = MountPointOnHost(argv[1], &mountPoint); point != B_OK) {
    fprintf(stderr,
            point == B_ENTRY_NOT_FOUND ? "Mount point '%s' does not exist\n"
                                       : "Mount point '%s' is not a folder\n",
            argv[1]);
    return int8(point & 0xFF);
  }
  // The volume is served by a child of its own, made before any port or
  // thread exists; the tool waits for its mount status.
  int pipeFds[2];
  if (!platform::process::MakePipe(pipeFds)) return -1;
  pid_t const child = platform::process::StartChild();
  if (child < 0) return -1;
  if (child == 0) {
    platform::files::Close(pipeFds[0]);
    platform::process::NewSession();
    platform::kernel::ExportPorts(true);
    int const status = Mount(argc, argv, mountPoint, password, pipeFds[1]);
    platform::process::EndNow(status & 0xFF);
  }
  platform::files::Close(pipeFds[1]);
  int32 status = -1;
  ssize_t const got = platform::files::Read(pipeFds[0], &status, sizeof status);
  platform::files::Close(pipeFds[0]);
  if (got != ssize_t(sizeof status) || status != 0) {
    // A failed mount: the child has said why and ends with the status.
    int const exit = platform::process::WaitExit(child);
    return exit >= 0 ? int8(exit) : -1;
  }
  return 0;
}
