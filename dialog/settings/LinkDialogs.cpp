#include "dialog/settings/LinkDialogs.h"

#include <cstdio>

#include "Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "model/Prefs.h"

namespace {

char const DIALOG_linkName[] = "MORVULINK";

constexpr unsigned kLetterL = 130;
constexpr unsigned kMvLink = 432;
constexpr unsigned kLinkCancel = 171;
constexpr unsigned kMenuPrev = 97;
constexpr unsigned kCancel = 102;
constexpr unsigned kLinkYes = 172;
constexpr unsigned kLinkNo = 173;
constexpr unsigned kLinkAccept = 174;
constexpr unsigned kUp = 62;
constexpr unsigned kDown = 63;
constexpr unsigned kEnter = 99;

void Push(Dialog* dialog) { theDialogManager->PushDialog(dialog); }

void StartUpLinkMode(int mode) {
  if (theController == nullptr || theController->Prefs() == nullptr) return;
  theController->Prefs()->StartUpLinkMode(mode);
  theController->DirtyState(4);
}

}  // namespace

MorvuLinkMasterDialog::MorvuLinkMasterDialog(int popLevels)
    : SelectionDialog(popLevels, kLetterL, kMvLink) {}

char* MorvuLinkMasterDialog::FormatString() {
  static char text[40];
  std::snprintf(text, sizeof text, "ENABLE %s\n    &NO    &YES", DIALOG_linkName);
  return text;
}

void MorvuLinkMasterDialog::Initialize() {
  SelectionDialog::Initialize();
  if (theController->MorvuLinkFlag() != 0) Push(new MorvuLinkCancelDialog(PopLevels() + 1));
}

int MorvuLinkMasterDialog::Accept() {
  if (Value() != 1) return SelectionDialog::Accept();
  int result;
  {
    BlinkOpBlock busy(this, "  CONFIGURING   ");
    result = theController->MorvuLinkFlag(1, 1);
  }
  switch (result) {
    case 0: break;
    case 39: return Message("DUPLICATE IDS", "PRESS ANY BUTTON", 1);
    case 40: return Message("INCOMPATIBLE S/W", "ON SLAVE UNITS", 1);
    case 43: return Message("INCOMPATIBLE H/W", "ON SLAVE UNITS", 1);
    case 44: return Message("NO SLAVES FOUND", "PRESS ANY BUTTON", 1);
    default: return Message("LINK ERROR", "PRESS ANY BUTTON", 1);
  }
  char line[24];
  std::snprintf(line, sizeof line, "%s MASTER", DIALOG_linkName);
  Push(new MessageTimeoutDialog(line, "MASTER ID = M", PopLevels() + 1, 40));
  StartUpLinkMode(1);
  return Continue();
}

char* MorvuLinkCancelDialog::FormatString() {
  static char text[40];
  std::snprintf(text, sizeof text, "CANCEL %s\n    &NO    &YES", DIALOG_linkName);
  return text;
}

int MorvuLinkCancelDialog::ButtonPress(unsigned code) {
  switch (code) {
    case kLinkCancel:
    case kMenuPrev:
    case kLetterL: code = kCancel; break;
    case kLinkYes: code = kUp; break;
    case kLinkNo: code = kDown; break;
    case kLinkAccept: code = kEnter; break;
    default: break;
  }
  return SelectionDialog::ButtonPress(code);
}

int MorvuLinkCancelDialog::Accept() {
  if (Value() != 1) return SelectionDialog::Accept();
  theController->MorvuLinkFlag(0, 0);
  StartUpLinkMode(0);
  Push(new MessageTimeoutDialog(DIALOG_linkName, "DISABLED", PopLevels() + 1, 40));
  return Continue();
}
