// Export, import and template screens: so far placeholders with the
// constructors the main screen uses, to be filled in here.
#pragma once

#include "dialog/LeastDialog.h"

// The first export step (mono or stereo) and the first import step.
MORVU_LEAST_DIALOG(ExportMenuDialog)
MORVU_LEAST_DIALOG(ImportFromDialog)
