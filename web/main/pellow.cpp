// pellow: the small web server with virtual hosts, realms and request
// modules. Its settings are the file "pellow" of the user settings folder;
// its modules the folder "pellow" of the system add-ons folder.
#include "platform/kernel/Process.h"
#include "platform/kernel/ProgramOptions.h"
#include "web/PWApp.h"

namespace {

constexpr char const* kUsage =
    "Usage: pellow\n"
    "       pellow --help\n"
    "\n"
    "Serves the hosts of its settings file over HTTP until SIGTERM; each request\n"
    "goes to the request modules, which bid for it. It prints each address and\n"
    "port it listens on.\n"
    "\n"
    "  --help   prints this text\n"
    "\n"
    "Files (below the machine root, $MORVU_BOOT):\n"
    "  home/config/settings/pellow         the settings: Server, Host, VRes and\n"
    "                                      Realm lines (written with a default,\n"
    "                                      port 80, on first start)\n"
    "  beos/system/add-ons/pellow/         the request modules\n"
    "\n"
    "Environment:\n"
    "  MORVU_BOOT          the machine root (default ~/.local/share/morvu24/boot)\n"
    "  MORVU_HTTP_ADDRESS  the address to listen on (default every address)\n";

}  // namespace

int main(int argc, char** argv) {
  int const usage = platform::CheckProgramOptions(argc, argv, "pellow", kUsage);
  if (usage >= 0) return usage;
  // Only a server installed set-user-id root gets the privileged port; any
  // other keeps its own user.
  if (setuid(0) != 0) {
  }
  auto* app = new PWApp;
  app->Run();
  int const status = app->ExitStatus();
  delete app;
  return status;
}
