// Program-wide switches that the data model reads.
#include "MorvuSwitches.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "RTXDebug.h"
#include "RTXSystem.h"
#include "platform/support/FoldedText.h"

// Keeps the program's switches as global variables and turns option texts such as "/JOGT120" into
// writes to them. Texts from an environment variable or an argument list go one by one to
// MORVU_ParseOption, which hands each to RTXSystem and then to the first row of M_options that
// matches; Act carries that row out and logs the new value. Rows for switches held elsewhere start
// without a target, and MORVU_BindOption supplies it. Binding must come before parsing, because an
// option parsed earlier is not replayed.
int32_t MORVU_superDebugFlag = 0;
int32_t MORVU_grafixWaveFlag = 0;
// /DEBUG reaches elements 0 to 9 of an array bound to its row; Act refuses higher numbers although
// this one has 16 elements.
int MORVU_debugFlag[16] = {};
int32_t MORVU_grafixResolution = 1;
int32_t MORVU_remoteCommPort = 0;
int32_t MORVU_autoRenumberLocatesFlag = 0;
int32_t MORVU_expertFlag = 0;
int32_t MORVU_syncResetFlag = 0;
// Written by two options: /STRESS toggles it, /STRKS sets it to 1. "/STRKS4" followed by "/STRESS"
// therefore leaves it at 0.
int32_t MORVU_stressFlag = 0;
int32_t MORVU_errorFlag = 0;
int32_t MORVU_stationFlag = 0;
// Starts at 1, and its option is a toggle, so the first /KP4MANLY turns it to 0.
int32_t MORVU_kp4ManlyFlag = 1;
int32_t MORVU_useCFTFlag = 0;
char MORVU_unitIdentifier[kUnitIdentifierSize] = "";
char MORVU_cftFolder[256] = "CFT_MORVU";
int32_t MORVU_lowMemLimit = 0;
// Toggled by both /CHECK and /ERRORS. Starting from 1, giving both options takes it to 0 and back
// to 1.
int32_t MORVU_checkListFlag = 1;
int32_t MORVU_mungeDebug = 0;
// Unsigned, so it cannot be the int32_t target of a table row; /CDB has an action of its own that
// writes it by name.
uint32_t MORVU_clusterDebug = 0;
ChannelMaskTemplate<PhysicalChannelMaskType> MORVU_playDebug;
ChannelMaskTemplate<PhysicalChannelMaskType> MORVU_recordDebug;
int32_t MORVU_jogSamplesPerTick = 80;
// Elements 0 and 1 are the low-range and high-range constants as percentages, 2 and 3 the sync
// constants for the same two ranges. /JOGAL, /JOGAH, /JOGASL and /JOGASH set them in this order.
int32_t MORVU_jogA[4] = {250, 0, 250, 5000};
int32_t MORVU_jogB[4] = {1200, 85, 1200, 0};
int32_t MORVU_jogDeadband = 1;
int32_t MORVU_jogRangeSwitch = 1;
int32_t MORVU_jogGearTicks = 200;
int32_t MORVU_jogSlipError = 40;
int32_t MORVU_jogSlipLimit = 2;
int32_t MORVU_mvlinkJogTick = 3;
int32_t MORVU_timerFreq = 47;
int32_t MORVU_forceStartupProject = 0;
int32_t MORVU_grafixWaveDisableFlag = 0;
int32_t MORVU_allowEditsFlag = 1;  // 0 only while the disks run as a mirrored pair
int32_t MORVU_seemlessTracks = -1;
int32_t MORVU_readOnlyFlag = 0;
int32_t MORVU_stressTracks = 8;
int32_t MORVU_debugWinOnlyFlag = 0;
int32_t MORVU_showNewVerReadMe = 0;
int32_t SYNC_lumaDebugFlag = 0;
int32_t MORVU_rbusFlag = 0;
// Atomic because another task picks the rate up. A plain int32_t pointer cannot refer to it, so
// /RBAUD stores it through its own action.
std::atomic<int32_t> MORVU_remoteBaudRate{0};
int32_t MORVU_jogWheelFilter = 4;

// Diagnostics and tuning values that only the run-time options set.
int32_t MORVU_cftDebug = 0;
int32_t MORVU_grafixPerfFlag = 0;
int32_t MORVU_jogSyncFactor = 0;
int32_t MORVU_showListFlag = 0;
int32_t MORVU_machineLinkFlag = 0;
int32_t MORVU_mousePortNum = 0;
int32_t MORVU_networkDebugFlag = 0;
int32_t MORVU_pauseDebugFlag = 0;
int32_t MORVU_showProjsFlag = 0;
int32_t MORVU_linkCommDebugFlag = 0;
int32_t MORVU_mvlinkJogDelay = 0;
int32_t MORVU_mvlinkPollFreq = 0;
int32_t MORVU_w48JogDelay = 0;
int32_t MORVU_MNCDebugFlag = 0;
int32_t MORVU_MNCDebug2Flag = 0;
int32_t MORVU_MNCDebug3Flag = 0;
int32_t MORVU_MNCDebug4Flag = 0;
int32_t MORVU_sonyDampFlag = 0;
int32_t MORVU_sonyDebugLevel = 0;
int32_t MORVU_syncRecoverTicks = 0;
// Read as hexadecimal: "/STRESS100" stores 256 here.
int32_t MORVU_stressSize = 0;
int32_t MORVU_48Flag = 0;
int32_t MORVU_VFlag = 0;
int32_t MORVU_96kHz = 0;
int32_t MORVU_laserFlag = 1;
int32_t JR37_ztmFlag = 0;

namespace {

// kExact accepts the name with nothing after it; kPrefix accepts whatever follows and hands it on
// as the value, even when it is empty.
enum class Match { kExact, kPrefix };
// What Act does with a matching row. Help, hook, debug index, cluster mask and baud are finished
// in its first switch; the others need a bound target. kErrors and kOneThenValue also write
// through the second pointer, so a row using them must fill it in.
enum class Action {
  kToggle,
  kValue,
  kDebugIndex,       // toggles element n of the array
  kErrors,           // toggles the switch, then the second one
  kHelp,             // the help text, on an embedded platform only
  kHook,             // the bound operation alone, no log line
  kToggleThenHex,    // toggles; a hexadecimal value that follows goes to the second
  kToggleThenValue,  // toggles; a value that follows replaces it
  kValueOrToggle,    // the value that follows, else a toggle
  kOneThenValue,     // 1; a value that follows goes to the second
  kValueIfGiven,     // only when a value follows
  kBaud,             // the rate the bus task takes up
  kClusterMask,      // the unsigned cluster debug mask
};

// One row of the option table. The table is not constant, since MORVU_BindOption fills in targets
// and hooks at run time; the pointers are kept, so what they point to must outlive the parsing.
struct Option {
  // Includes the slash. Binding compares this spelling exactly.
  char const* name;
  Match match;
  Action action;
  // Text for the log line; it plays no part in finding the switch.
  char const* switchName;
  int32_t* target;  // null until the subsystem holding the switch binds it
  // The further switch of an option that sets two, such as the size for /STRESS or the track count
  // for /STRKS.
  int32_t* second;
  char const* secondName;
  // Runs after the switch is written, so it sees the new value. For a kHook row it is the whole
  // action.
  void (*after)();
};

// Short forms for the match column of the table below.
constexpr Match E = Match::kExact;
constexpr Match P = Match::kPrefix;

// Tested top to bottom; the first row that matches acts. Constant
// initialised, so the bindings of other libraries' start-up code stay.
constinit Option M_options[] = {
    {"/BULK", E, Action::kToggle, "MORVU_bulkDebugFlag", nullptr, nullptr, nullptr, nullptr},
    {"/BUTTONS", E, Action::kToggle, "MORVU_buttonsFlag", nullptr, nullptr, nullptr, nullptr},
    {"/CDB", P, Action::kClusterMask, "MORVU_clusterDebug", nullptr, nullptr, nullptr, nullptr},
    {"/CFTDEBUG", E, Action::kToggle, "MORVU_cftDebug", &MORVU_cftDebug, nullptr, nullptr, nullptr},
    {"/CHECK", E, Action::kToggle, "MORVU_checkListFlag", &MORVU_checkListFlag, nullptr, nullptr,
     nullptr},
    {"/CLAP", E, Action::kToggle, "MORVU_clapperFlag", nullptr, nullptr, nullptr, nullptr},
    {"/DEBUG", P, Action::kDebugIndex, "MORVU_debugFlag", nullptr, nullptr, nullptr, nullptr},
    {"/ERRORS", E, Action::kErrors, "MORVU_checkListFlag", &MORVU_checkListFlag, &MORVU_errorFlag,
     "MORVU_errorFlag", nullptr},
    {"/EXPERT", E, Action::kToggle, "MORVU_expertFlag", &MORVU_expertFlag, nullptr, nullptr,
     nullptr},
    {"/FSD", E, Action::kToggle, "FILESYS_DebugFlag", nullptr, nullptr, nullptr, nullptr},
    {"/FTPDEBUG", E, Action::kToggle, "MORVU_ftpDebugFlag", nullptr, nullptr, nullptr, nullptr},
    {"/GAMES", E, Action::kToggle, "MORVU_gamesFlag", nullptr, nullptr, nullptr, nullptr},
    {"/GFXPERF", E, Action::kToggle, "MORVU_grafixPerfFlag", &MORVU_grafixPerfFlag, nullptr,
     nullptr, nullptr},
    {"/GFXWAVE", E, Action::kToggle, "MORVU_grafixWaveFlag", &MORVU_grafixWaveFlag, nullptr,
     nullptr, nullptr},
    {"/HELP", E, Action::kHelp, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"/IODEBUG", E, Action::kToggle, "MORVU_ioDebugFlag", nullptr, nullptr, nullptr, nullptr},
    {"/JOGAL", P, Action::kValue, "MORVU_jogA[ 0 ]", &MORVU_jogA[0], nullptr, nullptr, nullptr},
    {"/JOGAH", P, Action::kValue, "MORVU_jogA[ 1 ]", &MORVU_jogA[1], nullptr, nullptr, nullptr},
    {"/JOGASL", P, Action::kValue, "MORVU_jogA[ 2 ]", &MORVU_jogA[2], nullptr, nullptr, nullptr},
    {"/JOGASH", P, Action::kValue, "MORVU_jogA[ 3 ]", &MORVU_jogA[3], nullptr, nullptr, nullptr},
    {"/JOGBL", P, Action::kValue, "MORVU_jogB[ 0 ]", &MORVU_jogB[0], nullptr, nullptr, nullptr},
    {"/JOGBH", P, Action::kValue, "MORVU_jogB[ 1 ]", &MORVU_jogB[1], nullptr, nullptr, nullptr},
    {"/JOGBSL", P, Action::kValue, "MORVU_jogB[ 2 ]", &MORVU_jogB[2], nullptr, nullptr, nullptr},
    {"/JOGBSH", P, Action::kValue, "MORVU_jogB[ 3 ]", &MORVU_jogB[3], nullptr, nullptr, nullptr},
    {"/JOGD", P, Action::kValue, "MORVU_jogDeadband", &MORVU_jogDeadband, nullptr, nullptr,
     nullptr},
    {"/JOGG", P, Action::kValue, "MORVU_jogGearTicks", &MORVU_jogGearTicks, nullptr, nullptr,
     nullptr},
    {"/JOGR", P, Action::kValue, "MORVU_jogRangeSwitch", &MORVU_jogRangeSwitch, nullptr, nullptr,
     nullptr},
    {"/JOGSE", P, Action::kValue, "MORVU_jogSlipError", &MORVU_jogSlipError, nullptr, nullptr,
     nullptr},
    {"/JOGSL", P, Action::kValue, "MORVU_jogSlipLimit", &MORVU_jogSlipLimit, nullptr, nullptr,
     nullptr},
    {"/JOGSH", P, Action::kValue, "MORVU_jogSyncFactor", &MORVU_jogSyncFactor, nullptr, nullptr,
     nullptr},
    {"/JOGT", P, Action::kValue, "MORVU_jogSamplesPerTick", &MORVU_jogSamplesPerTick, nullptr,
     nullptr, nullptr},
    {"/JOGW", P, Action::kValue, "MORVU_jogWheelFilter", &MORVU_jogWheelFilter, nullptr, nullptr,
     nullptr},
    {"/KEYLOG", E, Action::kHook, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"/LISTS", E, Action::kToggle, "MORVU_showListFlag", &MORVU_showListFlag, nullptr, nullptr,
     nullptr},
    {"/LOWMEM", P, Action::kValue, "MORVU_lowMemLimit", &MORVU_lowMemLimit, nullptr, nullptr,
     nullptr},
    {"/MDB", E, Action::kToggle, "MORVU_mungeDebug", &MORVU_mungeDebug, nullptr, nullptr, nullptr},
    {"/MLINKBB", E, Action::kToggle, "MORVU_machineLinkFlag", &MORVU_machineLinkFlag, nullptr,
     nullptr, nullptr},
    {"/MOUSE", P, Action::kValue, "MORVU_mousePortNum", &MORVU_mousePortNum, nullptr, nullptr,
     nullptr},
    {"/NETDEBUG", E, Action::kToggle, "MORVU_networkDebugFlag", &MORVU_networkDebugFlag, nullptr,
     nullptr, nullptr},
    {"/NODEFECTS", E, Action::kToggle, "FILESCSI_defectsFlag", nullptr, nullptr, nullptr, nullptr},
    {"/NOTAGS", E, Action::kToggle, "MORVU_tagsFlag", nullptr, nullptr, nullptr, nullptr},
    {"/ODB", E, Action::kToggle, "T31_overlapDebugFlag", nullptr, nullptr, nullptr, nullptr},
    {"/PDB", E, Action::kToggle, "MORVU_pauseDebugFlag", &MORVU_pauseDebugFlag, nullptr, nullptr,
     nullptr},
    {"/PROJS", E, Action::kToggle, "MORVU_showProjsFlag", &MORVU_showProjsFlag, nullptr, nullptr,
     nullptr},
    {"/P", P, Action::kValue, "MORVU_playTicks", nullptr, nullptr, nullptr, nullptr},
    {"/RBAUD", P, Action::kBaud, "MORVU_remoteBaudRate", nullptr, nullptr, nullptr, nullptr},
    {"/RBUS", E, Action::kToggle, "MORVU_rbusFlag", &MORVU_rbusFlag, nullptr, nullptr, nullptr},
    {"/KP4MANLY", E, Action::kToggle, "MORVU_kp4ManlyFlag", &MORVU_kp4ManlyFlag, nullptr, nullptr,
     nullptr},
    {"/READONLY", E, Action::kToggle, "MORVU_readOnlyFlag", &MORVU_readOnlyFlag, nullptr, nullptr,
     nullptr},
    {"/REGION", P, Action::kToggleThenHex, "MORVU_regionFlag", nullptr, nullptr, nullptr, nullptr},
    {"/MLCDB", P, Action::kValueOrToggle, "MORVU_linkCommDebugFlag", &MORVU_linkCommDebugFlag,
     nullptr, nullptr, nullptr},
    {"/MLFAST", E, Action::kToggle, "MORVU_mvlinkFastFlag", nullptr, nullptr, nullptr, nullptr},
    {"/MLJDELAY", P, Action::kValue, "MORVU_mvlinkJogDelay", &MORVU_mvlinkJogDelay, nullptr,
     nullptr, nullptr},
    {"/MLJTICK", P, Action::kValue, "MORVU_mvlinkJogTick", &MORVU_mvlinkJogTick, nullptr, nullptr,
     nullptr},
    {"/MLPOLL", P, Action::kValue, "MORVU_mvlinkPollFreq", &MORVU_mvlinkPollFreq, nullptr, nullptr,
     nullptr},
    {"/W48JDELAY", P, Action::kValue, "MORVU_w48JogDelay", &MORVU_w48JogDelay, nullptr, nullptr,
     nullptr},
    {"/MNCDEBUG", E, Action::kToggle, "MORVU_MNCDebugFlag", &MORVU_MNCDebugFlag, nullptr, nullptr,
     nullptr},
    {"/MNCDEBUG2", E, Action::kToggle, "MORVU_MNCDebug2Flag", &MORVU_MNCDebug2Flag, nullptr,
     nullptr, nullptr},
    {"/MNCDEBUG3", E, Action::kToggle, "MORVU_MNCDebug3Flag", &MORVU_MNCDebug3Flag, nullptr,
     nullptr, nullptr},
    {"/MNCDEBUG4", E, Action::kToggle, "MORVU_MNCDebug4Flag", &MORVU_MNCDebug4Flag, nullptr,
     nullptr, nullptr},
    {"/SCSIASYNC", E, Action::kToggle, "MORVU_scsiSync", nullptr, nullptr, nullptr, nullptr},
    {"/SCSIULTRA", E, Action::kToggle, "MORVU_scsiUltra", nullptr, nullptr, nullptr, nullptr},
    {"/SCSIWIDE", E, Action::kToggle, "MORVU_scsiWide", nullptr, nullptr, nullptr, nullptr},
    {"/SDB", E, Action::kToggle, "SYNC_lumaDebugFlag", &SYNC_lumaDebugFlag, nullptr, nullptr,
     nullptr},
    {"/SEEMLESS", P, Action::kValue, "MORVU_seemlessTracks", &MORVU_seemlessTracks, nullptr,
     nullptr, nullptr},
    {"/SLIP", P, Action::kToggleThenValue, "MORVU_slipFlag", nullptr, nullptr, nullptr, nullptr},
    {"/SONYDAMP", E, Action::kToggle, "MORVU_sonyDampFlag", &MORVU_sonyDampFlag, nullptr, nullptr,
     nullptr},
    {"/SONYDEBUG", P, Action::kToggleThenValue, "MORVU_sonyDebugLevel", &MORVU_sonyDebugLevel,
     nullptr, nullptr, nullptr},
    {"/SOUND", P, Action::kToggleThenValue, "MORVU_soundMasterFlag", nullptr, nullptr, nullptr,
     nullptr},
    {"/SRT", P, Action::kValue, "MORVU_syncRecoverTicks", &MORVU_syncRecoverTicks, nullptr, nullptr,
     nullptr},
    {"/STRESS", P, Action::kToggleThenHex, "MORVU_stressFlag", &MORVU_stressFlag, &MORVU_stressSize,
     "MORVU_stressSize", nullptr},
    {"/STRKS", P, Action::kOneThenValue, "MORVU_stressFlag", &MORVU_stressFlag, &MORVU_stressTracks,
     "MORVU_stressTracks", nullptr},
    {"/SUPERDEBUG", E, Action::kToggle, "MORVU_superDebugFlag", &MORVU_superDebugFlag, nullptr,
     nullptr, nullptr},
    {"/SYNCRESET", E, Action::kToggle, "MORVU_syncResetFlag", &MORVU_syncResetFlag, nullptr,
     nullptr, nullptr},
    {"/SYNCTHRESH", P, Action::kValueIfGiven, "SYNC_thresholdAdjust", nullptr, nullptr, nullptr,
     nullptr},
    {"/VERIFY", E, Action::kToggle, "FILESCSI_writeVerifyFlag", nullptr, nullptr, nullptr, nullptr},
    {"/48", E, Action::kToggle, "MORVU_48Flag", &MORVU_48Flag, nullptr, nullptr, nullptr},
    {"/96KHZ", E, Action::kToggle, "MORVU_96kHz", &MORVU_96kHz, nullptr, nullptr, nullptr},
    {"/LASER", E, Action::kToggle, "MORVU_laserFlag", &MORVU_laserFlag, nullptr, nullptr, nullptr},
};

// The rest of the text after the option's name when it matches, else null.
char const* Matches(char const* text, Option const& option) {
  size_t const n = std::strlen(option.name);
  // Compares just the length of the name, so a value may follow it directly without a separator.
  if (platform::CompareFolded(text, option.name, n) != 0) return nullptr;
  // Keeps an exact name from swallowing a longer one: "/MNCDEBUG2" fails on the /MNCDEBUG row and
  // goes on to its own.
  if (option.match == Match::kExact && text[n] != '\0') return nullptr;
  // Points into the caller's text: "120" for "/JOGT120". For a bare "/JOGT" it is an empty string,
  // which still counts as a match, unlike null.
  return text + n;
}

// Any nonzero value counts as on, so a level of 5 toggles to 0 and the next toggle gives 1, not 5.
int32_t Toggled(int32_t value) { return value == 0 ? 1 : 0; }

// Hexadecimal digits between optional blanks; false when there are none.
bool ReadHex(char const* text, int32_t* value) {
  while (*text == ' ' || *text == '\t') text++;
  char* end = nullptr;
  // Stops at the first character that is not a hexadecimal digit: "1Fz" gives 31 and the rest is
  // ignored. A leading "0x" is accepted.
  unsigned long const v = std::strtoul(text, &end, 16);
  // strtoul leaves end at the start when it finds no digits. It would also take a sign and wrap
  // "-1" to the largest value, so signs are refused here. The caller's value stays untouched on
  // failure.
  if (end == text || *text == '-' || *text == '+') return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// Writes and logs in one step, so the log shows each intermediate value when an action sets a
// switch twice. The target must not be null; Act tests it beforehand.
void Set(int32_t* target, int32_t value, char const* name) {
  *target = value;
  Printf("%s = %d\n", name, value);
}

// Like Set, but logs in the base the value was typed in: 31 appears as "1fH".
void SetHex(int32_t* target, int32_t value, char const* name) {
  *target = value;
  Printf("%s = %xH\n", name, static_cast<unsigned>(value));
}

// Works in two stages: actions that do not follow the common pattern return from the first switch,
// and the rest pass the target test, write their switch and run the row's hook. The text after the
// name comes from Matches and is never null.
void Act(Option const& row, char const* rest) {
  int32_t* const target = row.target;
  // Separates "/SLIP" from "/SLIP0": the second gives a value, though that value is zero.
  bool const given = *rest != '\0';
  switch (row.action) {
    case Action::kHelp:
      // Elsewhere the option still counts as recognised, but nothing is printed.
      if (RTXSystem::IsEmbedded()) RTXSystem::Help();
      return;
    case Action::kHook:
      // Must come before the target test, because a hook row may have no target at all.
      if (row.after != nullptr) row.after();
      return;
    case Action::kDebugIndex: {
      // atoi gives 0 when no digits follow, so a bare "/DEBUG" toggles flag 0.
      int const n = std::atoi(rest);
      // The index is checked before it is used, and an unbound array makes the option a silent
      // no-op. "/DEBUG10" changes nothing.
      if (target == nullptr || n < 0 || n > 9) return;
      target[n] = Toggled(target[n]);
      Printf("MORVU_debugFlag[ %d ] = %d\n", n, target[n]);
      return;
    }
    case Action::kClusterMask:
      // The mask is typed in decimal, unlike the values of /REGION and /STRESS. "/CDB-1" sets all
      // 32 bits, and a bare "/CDB" clears them.
      MORVU_clusterDebug = static_cast<uint32_t>(std::atoi(rest));
      // Logged as a signed number to match the format, so a mask with all bits set shows as -1.
      Printf("%s = %d\n", row.switchName, static_cast<int>(MORVU_clusterDebug));
      return;
    case Action::kBaud: {
      // Kept in a local so that the log shows the rate stored by this call, even if the shared
      // value changes in between.
      int32_t const value = static_cast<int32_t>(std::atoi(rest));
      MORVU_remoteBaudRate.store(value);
      Printf("%s = %d\n", row.switchName, value);
      return;
    }
    default: break;
  }
  // An option whose switch has not been bound ends here: it matched, but nothing is written or
  // logged and the hook does not run.
  if (target == nullptr) return;
  switch (row.action) {
    case Action::kToggle: Set(target, Toggled(*target), row.switchName); break;
    // A missing number counts as 0: "/JOGT120" stores 120 and a bare "/JOGT" stores 0.
    case Action::kValue: Set(target, static_cast<int32_t>(std::atoi(rest)), row.switchName); break;
    case Action::kErrors:
      Set(target, Toggled(*target), row.switchName);
      // Each switch toggles from its own state; they are not made equal. From the starting values
      // 1 and 0 they become 0 and 1.
      Set(row.second, Toggled(*row.second), row.secondName);
      break;
    case Action::kToggleThenHex: {
      // Toggles even when a value follows, so a second "/STRESS100" turns the flag off again while
      // storing the same size.
      Set(target, Toggled(*target), row.switchName);
      int32_t value = 0;
      // /REGION has no second switch, so its value replaces the flag just toggled. /STRESS keeps
      // the flag and puts the value in the size.
      int32_t* const into = row.second != nullptr ? row.second : target;
      // Text that is not hexadecimal leaves just the toggle in force: "/STRESSXY" flips the flag
      // and keeps the old size.
      if (given && ReadHex(rest, &value))
        SetHex(into, value, row.secondName != nullptr ? row.secondName : row.switchName);
      break;
    }
    case Action::kToggleThenValue:
      Set(target, Toggled(*target), row.switchName);
      // Overwrites the toggle, so "/SONYDEBUG3" logs the toggled value and then 3, and
      // "/SONYDEBUG0" ends at 0 whatever the level was.
      if (given) Set(target, static_cast<int32_t>(std::atoi(rest)), row.switchName);
      break;
    case Action::kValueOrToggle:
      // One write instead of two: "/MLCDB2" stores 2 directly, and a bare "/MLCDB" toggles.
      Set(target, given ? static_cast<int32_t>(std::atoi(rest)) : Toggled(*target), row.switchName);
      break;
    case Action::kOneThenValue:
      // Sets rather than toggles, so repeating the option with another track count keeps the
      // stress test on.
      Set(target, 1, row.switchName);
      if (given) Set(row.second, static_cast<int32_t>(std::atoi(rest)), row.secondName);
      break;
    case Action::kValueIfGiven:
      // Unlike kValue, a missing number does not become 0; the present setting stays.
      if (given) Set(target, static_cast<int32_t>(std::atoi(rest)), row.switchName);
      break;
    default: break;
  }
  // Comes last so the hook reads the final value. It also runs when kValueIfGiven found no value
  // and wrote nothing.
  if (row.after != nullptr) row.after();
}

// One help line: the syntax padded to 13 characters, then the text.
struct HelpLine {
  char const* syntax;
  char const* text;
};

// Separate from M_options, so a new option needs a row in each table to be both accepted and
// listed. Some accepted options, such as /EXPERT and /GAMES, have no line here.
HelpLine const M_help[] = {
    {"/BULK", "Enables bulk munging debug messages"},
    {"/BUTTONS", "Enables button decoder messages"},
    {"/CDB[val]", "Specifies the initial cluster debug mask"},
    {"/CHECK", "Enables playlist checking"},
    {"/CLAP", "Enables Clapper 2000 support"},
    {"/DEBUG[n]", "Enables debug flag n"},
    {"/ERRORS", "Enables realtime and assertion reporting"},
    {"/FSD", "Enables file-system debugging"},
    {"/FTPDEBUG", "Enables FTP debugging"},
    {"/GFXPERF", "Shows performance meters in grafix display"},
    {"/GFXWAVE", "Shows simulated waveforms"},
    {"/HELP", "Shows this screen"},
    {"/IODEBUG", "Enables in/out port debugging"},
    {"/JOGAL[val]", "Specifies jog A low-range constant as a percentage"},
    {"/JOGAH[val]", "Specifies jog A high-range constant as a percentage"},
    {"/JOGASL[val]", "Specifies jog A sync low-range constant"},
    {"/JOGASH[val]", "Specifies jog A sync high-range constant"},
    {"/JOGBL[val]", "Specifies jog B low-range constant as a percentage"},
    {"/JOGBH[val]", "Specifies jog B high-range constant as a percentage"},
    {"/JOGBSL[val]", "Specifies jog B sync low-range constant"},
    {"/JOGBSH[val]", "Specifies jog B sync high-range constant"},
    {"/JOGD[val]", "Specifies jog range deadband in Hertz"},
    {"/JOGG[val]", "Specifies jog gear change threshold in wheel ticks"},
    {"/JOGR[val]", "Specifies jog range switch point in Hertz"},
    {"/JOGSE[val]", "Specifies jog slip error as a percentage of a second"},
    {"/JOGSL[val]", "Specifies jog slip limit as a multiple of the max error"},
    {"/JOGSH[val]", "Specifies jog sync factor"},
    {"/JOGT[val]", "Specifies jog samples per wheel tick (multiple of buffer size)"},
    {"/JOGW[val]", "Specifies jog wheel filter in scan units"},
    {"/KEYLOG", "Enables Keylog logging"},
    {"/LISTS", "Shows changes to playlists"},
    {"/LOWMEM[val]", "Sets the low memory limit in Kbytes"},
    {"/MDB", "Enables munge debug messages"},
    {"/MLINKBB", "Enables machine link mode"},
    {"/MOUSE[port]", "Sets the mouse COM port number"},
    {"/NETDEBUG", "Enables network debug messages"},
    {"/NODEFECTS", "Disables SCSI defect checking"},
    {"/NOTAGS", "Disables tagged command queuing"},
    {"/ODB", "Enables overlap munging debug messages"},
    {"/P[val]", "Specifies the PLAY+REC debounce delay in 50ms ticks"},
    {"/PDB", "Enables pause debug messages"},
    {"/PROJS", "Displays all local projects on a distributed system"},
    {"/RBAUD[val]", "Specifies the remote baud rate"},
    {"/RBUS", "Enables RemoteBUS diagnostics"},
    {"/KP4MANLY", "Enables support for KP4-II"},
    {"/READONLY", "Forces drives to be mounted in read-only mode"},
    {"/REGION[hex]", "Displays region allocation and construction info"},
    {"/MLCDB", "Enables MORVULink comm debug messages"},
    {"/MLFAST", "Enables 56kbaud MORVULink communication"},
    {"/MLJDELAY[v]", "Specifies delay for jog ticks sent over MORVULink"},
    {"/MLJTICK[val]", "Specifies divisor for jog ticks sent over MORVULink"},
    {"/MLPOLL[val]", "Specifies MORVULink poll frequency"},
    {"/W48JDELAY[v]", "Specifies delay for jog ticks on MORVU 48"},
    {"/MNCDEBUG", "Enables Morvu Network Control (MNC) debug messages"},
    {"/SCSIASYNC", "Forces asynchronous SCSI transfers"},
    {"/SCSIULTRA", "Allows SCSI transfers at Ultra rates"},
    {"/SCSIWIDE", "Allows wide SCSI transfers"},
    {"/SDB", "Enables biphase luma debug messages"},
    {"/SEEMLESS[n]", "Specifies the number of tracks of seamless punch-out"},
    {"/SONYDAMP", "Enables varispeed damping in Machine Control"},
    {"/SONYDEBUG[n]", "Enables 9-pin debug messages at level n"},
    {"/SOUND[val]", "Enables special SoundMaster support"},
    {"/SRT[val]", "Sets sync recovery ticks after jogging"},
    {"/STRESS[size]", "Forces a 24-track stress test playlist"},
    {"/STRKS[val]", "Specifies number of tracks per disk for stress test"},
    {"/SUPERDEBUG", "Enables SuperReclaim debug messages"},
    {"/SYNCRESET", "Forces resynchronization on status debug"},
    {"/SYNCTHRESH[val]", "Specifies multiplier for max sync threshold"},
    {"/VERIFY", "Enables write verify commands"},
    {"/48", "Enables 48-track grafix display"},
    {"/96KHZ", "Enables 96 kHz record/playback"},
    {"/LASER", "Enables or disables the laser on the DVD burner"},
};

}  // namespace

// Connects an option to a switch or hook held by another part of the program. A null argument
// leaves that half of the row as it was, so target and hook can be bound in separate calls, but a
// binding cannot be removed this way.
void MORVU_BindOption(char const* option, int32_t* target, void (*after)()) {
  for (Option& row : M_options) {
    // The name must be spelled as in the table, slash included; an unknown name changes nothing
    // and reports nothing. The loop runs to the end, so it covers every row with that name.
    if (std::strcmp(row.name, option) != 0) continue;
    if (target != nullptr) row.target = target;
    if (after != nullptr) row.after = after;
  }
}

void MORVU_ParseOption(char const* option) {
  if (option == nullptr) return;
  // RTXSystem gets each option first, whether or not the table knows it, and the table is searched
  // in either case.
  RTXSystem::ParseOption(option);
  // Row order decides between overlapping names. /PDB and /PROJS stand before /P, which as a
  // prefix would otherwise take "/PDB" with "DB" as its value.
  for (Option const& row : M_options) {
    char const* const rest = Matches(option, row);
    if (rest == nullptr) continue;
    Act(row, rest);
    // Stops after one row, so an option cannot act twice.
    return;
  }
}

// Uses the same matching as the parser but changes nothing. It is also true for options whose
// switch is not bound yet, and for any text that begins with a prefix name, such as "/PXYZ".
bool MORVU_IsOption(char const* text) {
  if (text == nullptr) return false;
  for (Option const& row : M_options)
    if (Matches(text, row) != nullptr) return true;
  return false;
}

// Splits the variable's value at blanks and tabs and parses each piece in order. A value must
// therefore touch its option: "/REGION 1F" arrives as two separate texts.
void MORVU_ParseEnv(char const* name) {
  char const* value = RTXSystem::GetEnv(name);
  if (value == nullptr) return;
  // Room for 200 characters and the terminator; a longer value is cut there, possibly in the
  // middle of its last option.
  char copy[201];
  // strtok_r writes terminators into the text it splits, so it works on a copy and the
  // environment's own string stays whole.
  std::snprintf(copy, sizeof copy, "%s", value);
  char* save = nullptr;
  // The position is held in save and not in hidden static state, so code called for one option may
  // split strings of its own without losing the place.
  for (char* token = strtok_r(copy, " \t", &save); token != nullptr;
       token = strtok_r(nullptr, " \t", &save))
    MORVU_ParseOption(token);
}

// Defined here because M_help is visible in this source file alone.
void RTXSystem::Help() {
  RTXSystem::puts("");
  RTXSystem::puts("MORVU - Multitrack Digital Audio Recorder");
  RTXSystem::puts("");
  RTXSystem::puts("Usage: MORVU options ...");
  RTXSystem::puts("");
  // The order matters for toggles: the same one given in both places flips twice and ends where it
  // began.
  RTXSystem::puts("The MORVU program will parse options from the MORVU environment variable");
  RTXSystem::puts("and then from the command line.");
  RTXSystem::puts("");
  for (HelpLine const& line : M_help) {
    char text[128];
    size_t const n = std::strlen(line.syntax);
    // Names of up to 13 characters are padded so that the dashes line up. "/SYNCTHRESH[val]" has
    // 16, so the other format puts a blank before its dash and lets the line run wider.
    std::snprintf(text, sizeof text, n <= 13 ? "%-13s- %s" : "%s - %s", line.syntax, line.text);
    RTXSystem::puts(text);
  }
  RTXSystem::puts("");
}

// Handles the command line: arguments that begin with a slash are parsed from left to right, and
// the others are passed over without a message.
void MORVU_ParseArguments(int argc, char const* const* argv) {
  if (argv == nullptr) return;
  // Starts at 1 because argv[0] is by convention the program's name; with an argc of 0 or 1 the
  // loop does nothing.
  for (int i = 1; i < argc; ++i)
    if (argv[i] != nullptr && argv[i][0] == '/') MORVU_ParseOption(argv[i]);
}
