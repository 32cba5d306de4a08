/*
 * Sends the transport to a base time moved by the entered offset. The direction, 1 or -1, lets one
 * Accept serve both the add and the subtract screen.
 */
#include "dialog/AddTimeDialog.h"

#include "control/inc/Controller.h"

AddTimeDialog::AddTimeDialog(SampleNumber b, int popLevels, int cancelCode)
    : AddTimeDialog("ADD TIME", b, popLevels, cancelCode, 1) {}

AddTimeDialog::AddTimeDialog(char const* title, SampleNumber b, int popLevels, int cancelCode,
                             int d)
    : SMPTEDialog(title, popLevels, static_cast<unsigned>(cancelCode), 0, 1),
      base(b),
      direction(d) {
  OffsetFlag(1);
}

int AddTimeDialog::Accept() {
  // The offset has to be a plain distance: base is used as it stands below, so a bias left in here
  // would shift the target too.
  long long const offset = GetSample().Unbias().Sample();
  SampleNumber target(base.Sample() + direction * offset);
  if (theController != nullptr) theController->GotoSample(&target, 0);
  return Complete();
}

SubtractTimeDialog::SubtractTimeDialog(SampleNumber b, int popLevels, int cancelCode)
    : AddTimeDialog("SUBTRACT TIME", b, popLevels, cancelCode, -1) {}
