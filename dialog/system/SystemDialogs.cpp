#include "dialog/system/SystemDialogs.h"

bool MORVU_HelpInstalled() { return false; }

bool MORVU_NetworkingHasChanged() { return false; }
