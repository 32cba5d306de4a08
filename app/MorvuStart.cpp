// What main checks before it touches the machine: the command line.
#include "app/MorvuStart.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "MorvuSwitches.h"
#include "VersionStamp.h"
#include "platform/kernel/Files.h"
#include "platform/storage/SystemPaths.h"

// Sorts the command line into run, help, version or refused, builds the usage and version texts,
// and locks the machine root folder. Reading stops at the first argument that is not taken and
// hands its text back, so the caller can quote it. Nothing is kept between calls, but the lock
// lasts only while the returned descriptor stays open.
MorvuArguments MorvuApp_ReadArguments(int argc, char const* const* argv) {
  MorvuArguments result;
  if (argv == nullptr) return result;
  // Index 0 is the program's own name; with nothing after it the result stays kRun.
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    std::string const a = argv[i];
    // Help and version count only when alone: next to another argument they fall through to the
    // option check below like other text.
    if (argc == 2 && (a == "--help" || a == "-h")) return {MorvuArguments::kHelp, {}};
    if (argc == 2 && a == "--version") return {MorvuArguments::kVersion, {}};
    bool const mode = a == "/GFXMODE0" || a == "/GFXMODE1" || a == "/GFXMODE2";
    // A mode passes only in first place, and the !mode test keeps a later one from being put to
    // the option table: "/RBUS /GFXMODE1" is refused with "/GFXMODE1".
    if ((i == 1 && mode) || (!mode && MORVU_IsOption(a.c_str()))) continue;
    return {MorvuArguments::kRefused, a};
  }
  return result;
}

std::string MorvuApp_Usage() {
  return "Usage: Morvu24 [/GFXMODE0 | /GFXMODE1 | /GFXMODE2] [/OPTION ...]\n"
         "       Morvu24 --help | --version\n"
         "\n"
         "Starts the MORVU 24 recorder on its simulated machine and runs it until\n"
         "Ctrl-C, SIGTERM or the window's Quit.\n"
         "\n"
         "  /GFXMODEn     first argument only: 0 shows the desktop window alone\n"
         "  /OPTION       a run-time option, as typed on the remote (/RBUS, /DEBUG3 ...)\n"
         "  --help        prints this text\n"
         "  --version     prints the version\n"
         "\n"
         "Environment:\n"
         "  MORVU_BOOT     the machine root (default ~/.local/share/morvu24/boot),\n"
         "                 made on first run; everything the recorder writes stays\n"
         "                 below it, and one recorder at a time runs on it\n"
         "  MORVU_DISPLAY  \"headless\": no desktop window; the terminal shows the LCD\n"
         "                 and the panel's lamps, and its keys are the remote's (so\n"
         "                 too without DISPLAY or WAYLAND_DISPLAY)\n"
         "  MORVU_LOG      \"stderr\": the debug log on standard error too (it always\n"
         "                 goes to its file under the machine root)\n"
         "\n"
         "The machine file $MORVU_BOOT/home/config/settings/machine.ini describes the\n"
         "simulated machine: DSP boards, sync card, SCSI disks and drives, the system\n"
         "disk, the front panel and the boards' audio input and output. It is written\n"
         "with the defaults on first run; a line in it that cannot be read stops the\n"
         "start.\n";
}

std::string MorvuApp_Version() {
  unsigned major = 0, minor = 0;
  VersionStamp::Vantle(nullptr, &major, &minor, nullptr, nullptr);
  // Nine characters, two numbers of up to 10 digits, the dot and the final zero make 31, so 32
  // bytes hold the longest text; 1 and 5 end in "v01.05".
  char text[32];
  std::snprintf(text, sizeof text, "Morvu24 v%02u.%02u", major, minor);
  return text;
}

int MorvuApp_LockMachineRoot(std::string* why) {
  std::string const root = platform::SystemPaths::BootFolder();
  bool busy = false;
  int const fd = platform::files::LockFolder(root, &busy);
  if (fd >= 0) return fd;
  // Saved at once, because building the message below may change errno.
  int const error = errno;
  if (why != nullptr) {
    if (busy)
      *why = "the machine root " + root +
             " is in use by another Morvu24; quit that one, or set MORVU_BOOT to another folder";
    else
      *why = "cannot lock the machine root " + root + ": " + std::strerror(error);
  }
  return -1;
}
