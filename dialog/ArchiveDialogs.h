// Archive, disc-burning and explorer screens: so far placeholders with the
// constructors the main screen uses, to be filled in here.
#pragma once

#include "dialog/LeastDialog.h"

MORVU_LEAST_DIALOG(BackupToDialog)
MORVU_LEAST_DIALOG(RestoreFromDialog)
MORVU_LEAST_DIALOG(BrowserDialog)
