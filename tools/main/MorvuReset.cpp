// MorvuReset: ends the launcher, marks the recorder's settings for a reset,
// shows a two-line prompt on the remote, waits for ENTER, shows that the
// machine reboots, and reboots it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/app/Application.h"
#include "platform/exec/CommandRunner.h"
#include "tools/ToolsCommon.h"

namespace {

// Marks the recorder's settings, prompts the user and asks for the reboot on the Installer thread,
// while a second thread keeps the remote's display and keys going. ReadyToRun creates the port and
// semaphores both threads depend on and then starts them. When the wait is over, the Installer
// posts mode 0, and the application's thread stops both threads before it runs any command.
constexpr char const* kUsage =
    "Usage: MorvuReset [LINE1 [LINE2 [0]]]\n"
    "       MorvuReset --help\n"
    "\n"
    "Ends the launcher, marks the recorder's settings (Morvu24_prefs) for a\n"
    "reset, shows the two lines on the KP-4 remote (default \"Remove floppy\" /\n"
    "\"Insert CD, ENTER\"; each cut to 16 characters), waits for ENTER on the\n"
    "remote (with a third argument 0 for no key, only the 24-hour time-out),\n"
    "shows \"Rebooting MORVU\", syncs and reboots.\n"
    "\n"
    "  --help   prints this text\n"
    "\n"
    "Environment:\n"
    "  MORVU_BOOT                  the machine root (default\n"
    "                              ~/.local/share/morvu24/boot)\n"
    "  MORVU_SERIAL_PORTS          the serial ports to find the remote on,\n"
    "                              separated by \":\" (the first that opens)\n"
    "  MORVU_ALLOW_SYSTEM_SCRIPTS  1: the reboot is run (it reboots the host)\n";

// Empty means that no text was given, and the Installer then shows its default for that line.
char rebootRequestLine1[17] = "";
char rebootRequestLine2[17] = "";
// With 1, ENTER ends the wait; with 0, keys are read and dropped and only the time-out ends it.
int rebootAuto = 1;

// The reboot changes the host: only where the machine allows its system
// scripts (MORVU_ALLOW_SYSTEM_SCRIPTS=1, as for the recorder's own).
bool RebootAllowed() {
  const char* const allow = std::getenv("MORVU_ALLOW_SYSTEM_SCRIPTS");
  // Only the exact text "1" allows it; "yes" or "01" count as no.
  return allow != nullptr && std::strcmp(allow, "1") == 0;
}

class MorvuReset : public ToolsApplication {
 public:
  MorvuReset() : ToolsApplication("application/x-vnd.MORVU-Reset") {}

  void ArgvReceived(int32 argc, char** argv) override {
    // A line holds 16 characters: a longer argument is cut there.
    if (argc > 1) std::snprintf(rebootRequestLine1, sizeof rebootRequestLine1, "%s", argv[1]);
    if (argc > 2) std::snprintf(rebootRequestLine2, sizeof rebootRequestLine2, "%s", argv[2]);
    // Only the first character is looked at: "0" and "0x" both give 0, anything else gives 1.
    if (argc > 3) rebootAuto = argv[3][0] == '0' ? 0 : 1;
  }

  void ReadyToRun() override {
    std::printf("MorvuReset::ReadyToRun(): Checking if we need to terminate MorvuLaunch ...\n");
    if (Tools_TerminateMorvuLaunch())
      std::printf("MorvuReset::ReadyToRun(): MorvuLaunch terminated.\n");
    else
      std::printf("MorvuReset::ReadyToRun(): MorvuLaunch not running, no need to terminate it.\n");
    std::fflush(stdout);
    keyQueue = create_port(16, "KeyQueue");
    quitUIRequested = create_sem(0, "QuitUIRequested");
    quitInstallerRequested = create_sem(0, "QuitInstallerRequested");
    if (keyQueue < 0 || quitUIRequested < 0 || quitInstallerRequested < 0) return;
    // A spawned thread does not run until it is resumed, so both ids are stored before either
    // thread can act, and StopThreads finds them set.
    ui = spawn_thread(Tools_UserInterface, "UserInterface", 15, nullptr);
    installer = spawn_thread(Installer, "Installer", 10, this);
    resume_thread(ui);
    resume_thread(installer);
  }

  void ToolsMessage(int32 mode) override {
    std::printf("Reset with mode = %d\n", int(mode));
    std::fflush(stdout);
    // Comes first because the Installer is waiting for its semaphore, and because the remote's
    // thread closes the serial port as it ends.
    StopThreads();
    if (mode == 0) {
      // The sync runs even where the reboot is left out, so the changed settings are flushed
      // either way.
      platform::CommandRunner::Run(platform::Command("/bin/sync"));
      if (RebootAllowed())
        platform::CommandRunner::Run(
            platform::Command("/bin/shutdown").Args({"-r", "-q", "-d", "now"}));
      else
        std::printf("Reboot left out: MORVU_ALLOW_SYSTEM_SCRIPTS is not 1\n");
    }
    std::fflush(stdout);
    Quit();
  }

 private:
  static status_t Installer(void* data) {
    auto* app = static_cast<MorvuReset*>(data);
    std::printf("Installer running (default mode = %d)\n", 0);
    // A failure here is only reported; the prompt and the reboot still follow.
    if (Tools_MarkRecorderSettings(int64(real_time_clock()), 0, "MorvuReset") != B_OK)
      std::printf("Installer: the settings \"Morvu24_prefs\" could not be written\n");
    Tools_ShowLines(rebootRequestLine1[0] != '\0' ? rebootRequestLine1 : "Remove floppy   ",
                    rebootRequestLine2[0] != '\0' ? rebootRequestLine2 : "Insert CD, ENTER");
    Tools_WaitForKey(rebootAuto == 1);
    Tools_ShowLines("Rebooting MORVU ", "  please wait   ");
    // Gives the remote's thread three seconds to put the last text on the display before message 0
    // leads to its end.
    snooze(3000000);
    app->Send(0);
    acquire_sem(quitInstallerRequested);
    std::printf("Installer exiting\n");
    std::fflush(stdout);
    return B_OK;
  }
};

}  // namespace

int main(int argc, char** argv) { return Tools_Main<MorvuReset>(argc, argv, "MorvuReset", kUsage); }
