// The sending body of every public operation and the command catalogue.
#include <cstdio>

#include "RTXDebug.h"
#include "control/inc/ContCommands.h"
#include "engine/QD6.h"
#include "engine/RealQD6B.h"
#include "model/Prefs.h"

void ContCommandTraceLine(char const* name, unsigned long const* words, int count) {
  char line[16 + 64 + ContCommand::kWords * 20];
  int n = std::snprintf(line, sizeof line, "%s:", name);
  // snprintf returns the length it would have needed, so n can pass the end of the buffer. The
  // test stops the loop then, before the remaining size could wrap round.
  for (int i = 0; i < count && n > 0 && n < static_cast<int>(sizeof line); i++)
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %08lx", words[i]);
  RTXDebug::Printf("%s", line);
}

// Gives each listed operation its public method, which packs the arguments into a command and
// sends it; the matching Do method holds the work.
#define MORVU_DEFINE_OPERATION(Op, Params, Args, How) \
  int Controller::Op Params {                         \
    Op##ContCommand command = Op##ContCommand Args;   \
    return SendCommand(&command, 120);                \
  }
MORVU_CONTROLLER_COMMANDS(MORVU_DEFINE_OPERATION)
#undef MORVU_DEFINE_OPERATION

namespace {

// Calls an operation with value-initialised arguments, so numbers are 0 and pointers null.
template <class... A>
int SendZero(Controller* c, int (Controller::*op)(A...)) {
  return (c->*op)(A{}...);
}

}  // namespace

// An entry holds the name, the argument count, a call with zeros and whether How starts with B.
// The cast picks the overload whose signature equals the Do method's, so the two must stay alike.
#define MORVU_CATALOGUE_ENTRY(Op, Params, Args, How)                                  \
  {#Op, BoundContCommand<&Controller::Do##Op>::kArgs,                                 \
   [](Controller* c) {                                                                \
     return SendZero(c, static_cast<decltype(&Controller::Do##Op)>(&Controller::Op)); \
   },                                                                                 \
   #How[0] == 'B'},
ControllerOperation const kControllerOperations[] = {
    MORVU_CONTROLLER_COMMANDS(MORVU_CATALOGUE_ENTRY)};
#undef MORVU_CATALOGUE_ENTRY
int const kControllerOperationCount =
    static_cast<int>(sizeof kControllerOperations / sizeof kControllerOperations[0]);

// ---- executing methods of the controller's own ----

int Controller::DoNothing() {
  Printf("What are you doing here?");
  Printf("Nothing.  What are YOU doing here?");
  Printf("Uh...also nothing.");
  return 0;
}

// The engine's class keeps its own copy of these settings, so they have to be handed over again
// when they change.
void Controller::ShareDiskPrefs() const {
  if (thePrefs == nullptr) return;
  RealQD6B::DiskPrefs& prefs = RealQD6B::diskPrefs;
  prefs.singleDiskConfigID = thePrefs->SingleDiskConfigID();
  prefs.customTracksPerDisk = thePrefs->CustomTracksPerDisk();
  for (int n = 0; n < 8; n++) prefs.customGroupMask[n] = thePrefs->CustomGroupMask(n);
  prefs.seamless64k = thePrefs->Seamless64k();
}

int Controller::DoDiskConfig(int config) {
  // The disk settings are shared before ConfigDisks runs. The engine is configured even if the
  // number is unchanged, but the preferences are marked dirty only on a change.
  diskConfig = config;
  ShareDiskPrefs();
  if (theQD6 != nullptr) theQD6->ConfigDisks(config);
  if (thePrefs != nullptr && thePrefs->DiskConfig() != config) {
    thePrefs->DiskConfig(config);
    DoDirtyState(4);
  }
  return DoSaveState(0);
}
