// remfold_quit_server [pid]: the command remfold_server asks before it
// quits, naming itself. With no server running, or when the port belongs to
// another copy than the one asking, there is nothing to stop (0). Otherwise
// it stops
// new mounts; while volumes are still mounted it leaves the server serving
// (1); else it sends the quit request and ends with 0 once it was answered.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/kernel/PortExport.h"
#include "platform/kernel/ProgramOptions.h"
#include "remfold/server/ServerApp.h"
#include "remfold/usfs/Iapc.h"
#include "remfold/usfs/IapcClient.h"

namespace {

constexpr char const* kUsage =
    "Usage: remfold_quit_server [PID]\n"
    "       remfold_quit_server --help\n"
    "\n"
    "Asks remfold_server to quit: it stops new mounts and, when no volume is\n"
    "mounted, sends the quit request (status 0); with volumes mounted it leaves\n"
    "the server serving (status 1). With PID, only the server of that process.\n"
    "With no server running there is nothing to stop (status 0).\n"
    "\n"
    "  --help   prints this text\n";

}  // namespace

int main(int argc, char** argv) {
  int const usage = platform::CheckProgramOptions(argc, argv, "remfold_quit_server", kUsage);
  if (usage >= 0) return usage;
  port_id const port = find_port(USFS_NAME);
  if (port < 0) return 0;
  if (argc > 1) {
    port_info info;
    if (get_port_info(port, &info) != B_OK || info.team != atoi(argv[1])) return 0;
  }
  platform::kernel::ExportPorts(true);
  IapcClient client(USFS_NAME);
  if (client.InitCheck() != B_OK) return 0;
  int32 const stop = client.FunctionId("int usfs_stop_server()");
  std::vector<uint8> reply;
  if (stop < 0 || client.Call(stop, {}, &reply) != B_OK || reply.size() < 4) return 1;
  int32 const mounted = iapc_get_int32(reply.data());
  if (mounted != 0) {
    std::fprintf(stderr, "remfold_quit_server: %d volume(s) still mounted\n", int(mounted));
    return 1;
  }
  if (client.Call(kIapcQuit, {}, &reply) != B_OK) return 1;
  return 0;
}
