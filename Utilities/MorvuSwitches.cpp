#include "MorvuSwitches.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "RTXDebug.h"
#include "RTXSystem.h"

int32_t MORVU_superDebugFlag = 0;
int32_t MORVU_grafixWaveFlag = 0;
int32_t MORVU_autoRenumberLocatesFlag = 0;
int32_t MORVU_expertFlag = 0;
int32_t MORVU_syncResetFlag = 0;
int32_t MORVU_stressFlag = 0;
int32_t MORVU_errorFlag = 0;
int32_t MORVU_stationFlag = 0;
int32_t MORVU_kp4ManlyFlag = 1;
int32_t MORVU_useCFTFlag = 0;
char MORVU_unitIdentifier[kUnitIdentifierSize] = "";
char MORVU_cftFolder[256] = "CFT_MORVU";
int32_t MORVU_lowMemLimit = 0;
int32_t MORVU_checkListFlag = 1;
int32_t MORVU_mungeDebug = 0;
uint32_t MORVU_clusterDebug = 0;
int32_t MORVU_jogSamplesPerTick = 80;
int32_t MORVU_jogA[4] = {250, 0, 250, 5000};
int32_t MORVU_jogB[4] = {1200, 85, 1200, 0};
int32_t MORVU_jogDeadband = 1;
int32_t MORVU_jogRangeSwitch = 1;
int32_t MORVU_jogGearTicks = 200;
int32_t MORVU_jogSlipError = 40;
int32_t MORVU_jogSlipLimit = 2;
int32_t MORVU_mvlinkJogTick = 3;
int32_t MORVU_timerFreq = 47;
int32_t MORVU_allowEditsFlag = 1;  // 0 only while the disks run as a mirrored pair
int32_t MORVU_seemlessTracks = -1;
int32_t MORVU_readOnlyFlag = 0;
int32_t MORVU_stressTracks = 8;
int32_t MORVU_debugWinOnlyFlag = 0;
int32_t SYNC_lumaDebugFlag = 0;
int32_t MORVU_rbusFlag = 0;
std::atomic<int32_t> MORVU_remoteBaudRate{0};
int32_t MORVU_jogWheelFilter = 4;

namespace {

enum class Match { kExact, kPrefix };
enum class Action { kToggle, kValue };

struct Option {
  char const* name;
  Match match;
  Action action;
  char const* switchName;
  int32_t* target;
};

// Tested top to bottom; the first row that matches acts.
Option const M_options[] = {
    {"/JOGW", Match::kPrefix, Action::kValue, "MORVU_jogWheelFilter", &MORVU_jogWheelFilter},
    {"/LOWMEM", Match::kPrefix, Action::kValue, "MORVU_lowMemLimit", &MORVU_lowMemLimit},
    {"/RBAUD", Match::kPrefix, Action::kValue, "MORVU_remoteBaudRate", nullptr},
    {"/RBUS", Match::kExact, Action::kToggle, "MORVU_rbusFlag", &MORVU_rbusFlag},
    {"/KP4MANLY", Match::kExact, Action::kToggle, "MORVU_kp4ManlyFlag", &MORVU_kp4ManlyFlag},
};

// The rest of the text after the option's name when it matches, else null.
char const* Matches(char const* text, Option const& option) {
  size_t const n = std::strlen(option.name);
  if (strncasecmp(text, option.name, n) != 0) return nullptr;
  if (option.match == Match::kExact && text[n] != '\0') return nullptr;
  return text + n;
}

}  // namespace

void MORVU_ParseOption(char const* option) {
  if (option == nullptr) return;
  RTXSystem::ParseOption(option);
  for (Option const& row : M_options) {
    char const* const rest = Matches(option, row);
    if (rest == nullptr) continue;
    int32_t value;
    if (row.action == Action::kToggle) {
      value = *row.target == 0 ? 1 : 0;
    } else {
      value = static_cast<int32_t>(std::atoi(rest));
    }
    if (row.target != nullptr)
      *row.target = value;
    else
      MORVU_remoteBaudRate.store(value);
    Printf("%s = %d\n", row.switchName, value);
    return;
  }
}

void MORVU_ParseArguments(int argc, char const* const* argv) {
  if (argv == nullptr) return;
  for (int i = 1; i < argc; ++i)
    if (argv[i] != nullptr && argv[i][0] == '/') MORVU_ParseOption(argv[i]);
}
