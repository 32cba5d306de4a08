/*
 * Ends the start-up check on its first tick and formats the shut-down question.
 */
#include "dialog/MainDialog.h"

#include <cstdio>

#include "dialog/DialogManager.h"

int SystemCheckDialog::Tick() {
  if (theDialogManager != nullptr) theDialogManager->ResetPriority();
  return Complete();
}

ShutdownDialog::ShutdownDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {
  // Padding and cutting fix the length at 16 + 1 + 8 + 10 = 35 characters, which fits the 40-byte
  // text.
  std::snprintf(text, sizeof text, "%-16.16s\n%-8.8s &NO &YES ", "SYSTEM SHUTDOWN", "PROCEED?");
}
