// Morvu24: the recorder program on the simulated machine. The command line
// is checked before anything is touched; then the application object, the
// machine root (held by this process alone), the simulated devices and the
// settings file; then the application runs until it is asked to quit
// (Ctrl-C, SIGTERM or a quit request), which shuts everything down in order.

#include <cstdio>
#include <future>
#include <string>
#include <system_error>

#include "MorvuSwitches.h"
#include "app/DesktopWindow.h"
#include "app/FirstUseDisks.h"
#include "app/MorvuStart.h"
#include "app/MorvuApp.h"
#include "app/PanelLamps.h"
#include "platform/kernel/Files.h"
#include "platform/storage/Directory.h"
#include "platform/storage/SystemPaths.h"
#include "sim/clock/ClockDriver.h"
#include "sim/machine/Machine.h"
#include "sim/panel/Panel.h"
#include "sim/skin/Skin.h"

namespace {

// What the simulated front panel and its KP-4 show: the desktop's lamps.
bool SimulatedPanelView(PanelView* view) {
  sim::Panel const* panel = sim::Machine::FrontPanel();
  if (panel == nullptr) return false;
  auto lamps = [&](unsigned char header) {
    std::vector<uint8_t> states;
    for (sim::Panel::Lamp l : panel->Lamps(header)) states.push_back(static_cast<uint8_t>(l));
    return states;
  };
  view->frontPanel = lamps(0xC1);
  view->panel48 = lamps(0xA1);
  view->kp4 = lamps(0x91);
  view->bridge = lamps(0xC5);
  view->bridge48 = lamps(0xA5);
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    int level = 0, peak = 0;
    if (!panel->Meter(t, &level, &peak)) continue;
    view->meters = true;
    view->level[t] = static_cast<uint8_t>(level);
    view->peak[t] = static_cast<uint8_t>(peak);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  MorvuArguments const arguments = MorvuApp_ReadArguments(argc, argv);
  switch (arguments.action) {
    case MorvuArguments::kHelp: std::fputs(MorvuApp_Usage().c_str(), stdout); return 0;
    case MorvuArguments::kVersion: std::printf("%s\n", MorvuApp_Version().c_str()); return 0;
    case MorvuArguments::kRefused:
      std::fprintf(stderr, "Morvu24: unknown argument \"%s\"\n%s", arguments.refused.c_str(),
                   MorvuApp_Usage().c_str());
      return kMorvuExitUsage;
    case MorvuArguments::kRun: break;
  }

  MorvuApp* app = new MorvuApp;
  MorvuDesktop_KeepLogOffTheTerminal();

  // The machine root ($MORVU_BOOT), and one recorder on it: a second start
  // stops here, before it has created or mounted anything.
  if (create_directory("/boot", 0755) != B_OK) {
    std::fprintf(stderr, "Morvu24: cannot create the machine root %s\n",
                 platform::SystemPaths::BootFolder().c_str());
    delete app;
    return kMorvuExitCannotStart;
  }
  std::string lockError;
  if (MorvuApp_LockMachineRoot(&lockError) < 0) {
    std::fprintf(stderr, "Morvu24: %s\n", lockError.c_str());
    delete app;
    return kMorvuExitCannotStart;
  }
  // The program's own relative files (the random generator's saved state)
  // belong to the machine, not to whatever folder it was started from.
  if (!platform::files::SetCurrentFolder(platform::SystemPaths::BootFolder()))
    std::fprintf(stderr, "Morvu24: cannot enter the machine root %s\n",
                 platform::SystemPaths::BootFolder().c_str());
  // The recorder's clock driver must be there before the timer task opens it.
  if (sim::RegisterClockDriver() != B_OK)
    std::fprintf(stderr, "Morvu24: cannot register the clock driver\n");

  // The simulated devices of machine.ini (its defaults on first run).
  // A machine that cannot be built as machine.ini says is not run without
  // its boards and disks: the start stops with the reason.
  std::string machineError;
  if (sim::Machine::BuildFromSettings(&machineError) != B_OK) {
    std::fprintf(stderr, "Morvu24: simulated machine: %s\n", machineError.c_str());
    sim::Machine::Teardown();
    sim::UnregisterClockDriver();
    delete app;
    return kMorvuExitCannotStart;
  }
  MorvuApp_FirstUseDisks(sim::Machine::BlankDisks());
  MorvuApp_NetworkAddress(sim::Machine::NetworkAddress().c_str());
  // The V model shows its own skin and splash.
  MORVU_VFlag = sim::Machine::VModel() ? 1 : 0;
  if (sim::Machine::FrontPanel() != nullptr) MorvuDesktop_PanelSource(&SimulatedPanelView);
  // A machine without the IDE system disk (whose ARCHIVE partition is the
  // archive volume) has a plain folder for it.
  if (!sim::Machine::HasSystemDisk() && create_directory("/Archive", 0755) != B_OK)
    std::fprintf(stderr, "Morvu24: cannot create the archive volume %s\n",
                 platform::SystemPaths::ToHost("/Archive").c_str());

  // The full-screen display's pictures, as the shipped unit has them, when
  // missing; the display reads them with its own loader. A first start
  // draws them all: on a thread of their own while the settings are read
  // and the runtime starts, and the display's rendering thread waits for them.
  std::future<bool> skin;
  if (!(argc > 1 && std::string(argv[1]) == "/GFXMODE0")) {
    auto write = [folder = platform::SystemPaths::BootFolder() + "/home/morvu/resources/tandril"] {
      return sim::skin::WriteSkin(folder);
    };
    try {
      skin = std::async(std::launch::async, write);
    } catch (std::system_error const&) {
      skin = std::async(std::launch::deferred, write);  // no thread: written when waited for
    }
  }
  auto skinWritten = [&skin] {
    if (skin.valid() && !skin.get())
      std::fprintf(stderr, "Morvu24: cannot write the display skin\n");
  };
  MorvuApp_DisplayPicturesWait(skinWritten);

  // The settings file (with its defaults when new or damaged) and the system disk.
  MorvuApp_ReadSettings();

  MorvuApp_RegisterHooks();
  std::printf("Press Ctrl-C to quit.\n");
  std::fflush(stdout);
  app->Run();
  MorvuApp_DisplayPicturesWait(nullptr);
  skinWritten();  // a run without the full screen
  bool const clean = app->ShutDownClean();
  delete app;

  MorvuDesktop_PanelSource(nullptr);
  sim::Machine::Teardown();
  sim::UnregisterClockDriver();
  std::printf("Morvu24 ended.\n");
  std::fflush(stdout);
  if (!clean) {
    std::fprintf(stderr, "Morvu24: the shut-down could not save everything (see the log)\n");
    return kMorvuExitNotSaved;
  }
  return 0;
}
