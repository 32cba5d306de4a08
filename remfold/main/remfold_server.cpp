// remfold_server: presents FTP servers as mounted volumes. Its work is the
// usfs request loop on the port "REMFOLD", on a thread of its own; the
// application only waits for the quit request.
#include "platform/kernel/ProgramOptions.h"
#include "remfold/server/REMFOLD.h"
#include "remfold/server/ServerApp.h"

namespace {

constexpr char const* kUsage =
    "Usage: remfold_server\n"
    "       remfold_server --help\n"
    "\n"
    "The FTP file-system server: serves the requests of remfold_mount and the\n"
    "recorder on the port \"REMFOLD\" until it is asked to quit. remfold_mount\n"
    "starts it when the port is missing; SIGTERM asks remfold_quit_server, which\n"
    "quits it once no volume is mounted.\n"
    "\n"
    "  --help   prints this text\n"
    "\n"
    "Environment:\n"
    "  MORVU_BOOT         the machine root (default ~/.local/share/morvu24/boot);\n"
    "                     local copies of the files in var/tmp/remfold/\n"
    "  MORVU_RUNTIME_DIR  where the ports are reached (its ports/, else\n"
    "                     $MORVU_BOOT/run/ports/)\n";

}  // namespace

int main(int argc, char** argv) {
  int const usage = platform::CheckProgramOptions(argc, argv, "remfold_server", kUsage);
  if (usage >= 0) return usage;
  SetFileSystemConstructor(MakeREMFOLD);
  Server* server = new Server(USFS_APP_SIG);
  server->Run();
  delete server;
  return 0;
}
