// The mount procedure's switches, and the network link's mount and unmount
// commands, which run the procedure on a bare dialog of their own. The
// procedure itself is a set of Dialog members (dialog/frame/Dialog.h).
#pragma once

#include <cstdint>

#include "dialog/frame/Dialog.h"

// MORVU_forceStartupProject (MorvuSwitches.h): a project to load once after
// the next mount in place of the current one.

// On the dialog task. Mounts when no audio disk is mounted (else logs "Main
// disk already mounted"), unmounts when one is (else "Main disk already
// unmounted"); refused while the transport runs. The result is the link's
// error flag: 0 when nothing failed.
int MountProcedure_LinkMount();
int MountProcedure_LinkUnmount();
// Saves the state and unmounts, then leaves "YOU MAY SAFELY" / "TURN OFF
// POWER" on the panel for good.
int MountProcedure_LinkShutdown();

// An unclosed disk left unmounted without saving state; the recovery
// copies stay, so that a later mount can still rebuild the take from them.
// The unmount status (0 when nothing was mounted).
int MountProcedure_UnmountForRecovery(Dialog* dialog);
