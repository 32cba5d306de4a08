#include "dialog/SMPTETransportDialog.h"

#include "RTXDebug.h"
#include "dialog/Dialog.h"
#include "dialog/DialogManager.h"

namespace {

int Refuse(char const* line1, char const* line2, int complete) {
  Dialog* top = theDialogManager != nullptr ? theDialogManager->CurDialog() : nullptr;
  if (top != nullptr) top->Message(line1, line2, complete);
  return 0;
}

}  // namespace

int SMPTETransportDialog::IsValidEdit(SampleNumber in, SampleNumber out, SampleNumber fade,
                                      int fadeType, int complete) {
  Printf("Checking for valid edit: in=%09llx out=%09llx fade=%09llx fadeType=%s",
         static_cast<unsigned long long>(in.Sample()),
         static_cast<unsigned long long>(out.Sample()),
         static_cast<unsigned long long>(fade.Sample()),
         fadeType == 0   ? "MID"
         : fadeType == 1 ? "PRE"
                         : "POST");
  if (in.IsInvalid()) return Refuse("IN NOT DEFINED", nullptr, complete);
  if (out.IsInvalid()) return Refuse("OUT NOT DEFINED", nullptr, complete);
  long long const length = out.Sample() - in.Sample();
  if (length <= 0) return Refuse("OUT POINT MUST", "FOLLOW IN POINT", complete);
  if (fadeType == 0 && length < fade.Sample())
    return Refuse("EDIT LENGTH MUST", "BE >= FADE TIME", complete);
  if (fadeType == 2 && length < 2 * fade.Sample())
    return Refuse("EDIT LENGTH MUST", "BE >= 2X FADE", complete);
  return 1;
}
