// Morvu24: the recorder program. So far it starts the runtime on the
// simulated clock driver, then waits for a quit request and shuts the runtime
// down in order.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "RTXDebug.h"
#include "RTXSystem.h"
#include "app/MorvuApp.h"
#include "app/TPreferences.h"
#include "platform/storage/Directory.h"
#include "platform/storage/HostPaths.h"
#include "sim/clock/ClockDriver.h"
#include "sim/machine/Machine.h"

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
  // The program's own relative files (the random generator's saved state)
  // belong to the machine, not to whatever folder it was started from.
  if (chdir(platform::HostPaths::Root().c_str()) != 0)
    std::fprintf(stderr, "Morvu24: cannot enter the machine root %s\n",
                 platform::HostPaths::Root().c_str());
  // The settings file, with its defaults when it is new or was damaged.
  {
    TPreferences prefs(MORVU_PREFS_FILE);
    if (prefs.InitCheck() != B_OK) MorvuApp_SetDefaultSettings(&prefs);
  }
  if (create_directory("/Archive", 0755) != B_OK)
    std::fprintf(stderr, "Morvu24: cannot create the archive volume %s\n",
                 platform::HostPaths::Map("/Archive").c_str());

  // The recorder's clock driver must be there before the timer task opens it.
  if (sim::RegisterClockDriver() != B_OK)
    std::fprintf(stderr, "Morvu24: cannot register the clock driver\n");

  // The simulated devices of machine.ini (its defaults on first run).
  std::string machineError;
  if (sim::Machine::BuildFromSettings(&machineError) != B_OK)
    std::fprintf(stderr, "Morvu24: simulated machine: %s\n", machineError.c_str());

  // On the application thread, as the runtime requires.
  MorvuApp_RegisterHooks();
  RTXSystem::Init();
  Printf("Morvu24 started, machine root %s", platform::HostPaths::Root().c_str());
  std::printf("Press Ctrl-C to quit.\n");
  std::fflush(stdout);

  int signal = 0;
  sigwait(&quitSignals, &signal);
  Printf("Quit requested (%s)", signal == SIGINT ? "interrupt" : "terminate");
  RTXSystem::Quit();
  sim::Machine::Teardown();
  sim::UnregisterClockDriver();
  std::printf("Morvu24 ended.\n");
  std::fflush(stdout);
  return 0;
}
