// The time-entry screens of the edit wizards. So far the check every edit
// range and the CYCLE key go through; the screens come with time entry.
#pragma once

#include "SampleNumber.h"

class SMPTETransportDialog {
 public:
  // Fade type 0 middle, 1 pre, other post. 1 when in, out and fade make an
  // edit range; else a message on the current dialog (closing it and its
  // parents as well when complete is set) and 0.
  static int IsValidEdit(SampleNumber in, SampleNumber out, SampleNumber fade, int fadeType,
                         int complete);
};
