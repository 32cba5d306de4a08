// What main checks before it touches the machine: the command line, and the
// machine root held by this process alone.
#pragma once

#include <string>

// The arguments the program takes: "/GFXMODE0", "/GFXMODE1" or "/GFXMODE2"
// as the first (the graphics mode), and run-time options ("/RBUS",
// "/DEBUG3" ...: any text a row of the option table takes). "--help" and
// "--version" stand alone.
struct MorvuArguments {
  enum Action { kRun, kHelp, kVersion, kRefused };
  Action action = kRun;
  std::string refused;  // the first argument the program does not take
};
MorvuArguments MorvuApp_ReadArguments(int argc, char const* const* argv);

// The usage text of --help (and, after a refused argument, of the refusal).
std::string MorvuApp_Usage();
// "Morvu24 vMM.mm", from the program's version stamp (as the start-up logs it).
std::string MorvuApp_Version();

// Exit statuses of a start that does not run the recorder.
constexpr int kMorvuExitCannotStart = 1;  // the machine is in use, or machine.ini is bad
constexpr int kMorvuExitUsage = 2;        // an argument the program does not take
// The recorder ran, but its shut-down could not save everything (a full
// disk): the disk stays open and the next start recovers what is missing.
constexpr int kMorvuExitNotSaved = 3;

// Takes the machine root ($MORVU_BOOT, which must exist) for this process:
// an exclusive lock on the folder itself, so nothing is created for it, and
// the kernel drops it when the process ends however it ends (kill -9 too).
// The descriptor (kept open for the life of the process, closed on exec), or
// -1 with *why set: the root is in use by another recorder, or cannot be
// opened.
int MorvuApp_LockMachineRoot(std::string* why);
