// Until the desktop window and the headless console are linked in, the
// start-up only notes where they start and stop.
#include "app/DesktopStart.h"

#include "RTXDebug.h"

void MorvuDesktop_Start(MorvuApp*) { Printf("Desktop: no desktop window in this build"); }

void MorvuDesktop_Stop() {}

void MorvuDesktop_Show(bool) {}
