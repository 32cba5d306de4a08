// Application-kit facade: the program roster, as far as the recorder asks it
// (launch a program with arguments, whether it runs, its team).
//
// A program is named by its path (an entry_ref or a system path; "/boot/..."
// goes through HostPaths). Launch runs it through CommandRunner (never a
// shell) and lets it run on; a team is a pid. "Running" means: a process this
// roster launched from that path is still alive, or, for programs not ours,
// some process whose /proc/<pid>/exe is that file (or, for a script, whose
// command line runs it).
#pragma once

#include "platform/app/Message.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Entry.h"

class BRoster {
 public:
  BRoster() = default;

  // The team of the started program in *team (when given); B_BAD_VALUE for
  // a null program, B_LAUNCH_FAILED_APP_NOT_FOUND when it is missing or not
  // executable, B_LAUNCH_FAILED when it cannot be started.
  status_t Launch(const entry_ref* program, int argc, const char* const* args,
                  team_id* team = nullptr) const;
  status_t Launch(const char* programPath, int argc, const char* const* args,
                  team_id* team = nullptr) const;

  bool IsRunning(const entry_ref* program) const;
  bool IsRunning(const char* programPath) const;
  // The team of a running instance, or B_ERROR.
  team_id TeamFor(const entry_ref* program) const;
  team_id TeamFor(const char* programPath) const;

  // A copy to every running application, not waiting for any
  // (AppRegistry.h); B_OK, or B_ERROR when none was reached.
  status_t Broadcast(BMessage* message) const;
};

// The process-wide roster.
extern const BRoster* be_roster;
