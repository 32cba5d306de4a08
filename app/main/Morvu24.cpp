// Morvu24: the recorder program. So far it brings up the debug log only,
// then waits for a quit request and closes the log in order.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "RTXDebug.h"
#include "platform/storage/Directory.h"
#include "platform/storage/HostPaths.h"

int main() {
  // Quit requests are taken with sigwait; blocked before any thread exists,
  // so every later thread inherits the mask and none is interrupted.
  sigset_t quitSignals;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGINT);
  sigaddset(&quitSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);

  // The machine root ($MORVU_BOOT) and the archive volume, which on the
  // machine is a disk of its own and here a folder of the machine's volumes;
  // the log folders live on it.
  if (create_directory("/boot", 0755) != B_OK) {
    std::fprintf(stderr, "Morvu24: cannot create the machine root %s\n",
                 platform::HostPaths::Root().c_str());
    return 1;
  }
  if (create_directory("/Archive", 0755) != B_OK)
    std::fprintf(stderr, "Morvu24: cannot create the archive volume %s\n",
                 platform::HostPaths::Map("/Archive").c_str());

  RTXDebug::Init();
  RTXDebug::Reset();
  Printf("Morvu24 started, machine root %s", platform::HostPaths::Root().c_str());
  std::printf("Only the debug log exists yet; press Ctrl-C to quit.\n");
  std::fflush(stdout);

  int signal = 0;
  sigwait(&quitSignals, &signal);
  Printf("Quit requested (%s)", signal == SIGINT ? "interrupt" : "terminate");
  RTXDebug::Quit();
  std::printf("Morvu24 ended.\n");
  return 0;
}
