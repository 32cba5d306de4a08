// The machine link's switch on the front panel: enabling the link with this unit as master.
#include "dialog/settings/LinkDialogs.h"

#include <cstdio>

#include "Controller.h"
#include "RTXTask.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "iface/MorvuLink.h"
#include "link/MorvuLinkTask.h"
#include "model/Prefs.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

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
  if (theController->MorvuLinkFlag() == 0) return;
  if (theMorvuLinkTask != nullptr && theMorvuLinkTask->IsSoloMode())
    Push(new MorvuLinkBroadcastDialog(PopLevels() + 1));
  else
    Push(new MorvuLinkCancelDialog(PopLevels() + 1));
}

int MorvuLinkResultMessage(Dialog* dialog, int result) {
  switch (result) {
    case 39: return dialog->Message("DUPLICATE IDS", "PRESS ANY BUTTON", 1);
    case 40: return dialog->Message("INCOMPATIBLE S/W", "ON SLAVE UNITS", 1);
    case 43: return dialog->Message("INCOMPATIBLE H/W", "ON SLAVE UNITS", 1);
    case 44: return dialog->Message("NO SLAVES FOUND", "PRESS ANY BUTTON", 1);
    default: return dialog->Message("LINK ERROR", "PRESS ANY BUTTON", 1);
  }
}

int MorvuLinkMasterDialog::Accept() {
  if (Value() != 1) return SelectionDialog::Accept();
  int result;
  {
    BlinkOpBlock busy(this, "  CONFIGURING   ");
    result = theController->MorvuLinkFlag(1, 1);
  }
  if (result != 0) return MorvuLinkResultMessage(this, result);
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

// ---- broadcast mode ----------------------------------------------------------

char* MorvuLinkBroadcastDialog::FormatString() {
  static char text[] = "ENTER LINK MODE?\n    &NO    &YES";
  return text;
}

int MorvuLinkBroadcastDialog::ButtonPress(unsigned code) {
  if (code == kMenuPrev) return Cancel();
  return SelectionDialog::ButtonPress(code);
}

int MorvuLinkBroadcastDialog::Accept() {
  if (Value() == 1) {
    BlinkOpBlock busy(this, nullptr);
    theController->Stop();
    theController->SaveState(0);
    if (theMorvuLinkTask != nullptr) theMorvuLinkTask->ConfigureBroadcastMode();
  }
  return SelectionDialog::Accept();
}

// ---- solo --------------------------------------------------------------------

namespace {

constexpr unsigned kLetterM = 131;
constexpr unsigned kDigit0 = 109;
constexpr int kMaxID = 7;  // eight units: the master and seven slaves

bool LinkOn() { return theController->MorvuLinkFlag() != 0; }

}  // namespace

void MorvuLinkSoloDialog::AddFields() {
  std::snprintf(title, sizeof title, "%s SOLO", DIALOG_linkName);
  AddField(new StaticField(0, 0, 0, title));
  AddField(new StaticField(0, 0, 1, "ID: xx"));
  id = new NumericField(1, 4, 1, 2, theController->MorvuLinkSolo(), 0, kMaxID, 2, 0);
  id->FuncPtr(static_cast<FieldCallback>(&MorvuLinkSoloDialog::SetSoloID));
  AddField(id);
}

void MorvuLinkSoloDialog::Initialize() {
  FieldDialog::Initialize();
  if (!LinkOn()) {
    char line[24];
    std::snprintf(line, sizeof line, "NOT %s-ED", DIALOG_linkName);
    Message(line, "CAN'T SOLO UNIT", 1);
    return;
  }
  SetSoloID(static_cast<int>(id->Value()));
}

void MorvuLinkSoloDialog::Refresh() {
  FieldDialog::Refresh();
  if (id != nullptr) SetSoloID(static_cast<int>(id->Value()));
}

void MorvuLinkSoloDialog::SetSoloID(int unit) {
  if (unit == 0) WriteAt(4, 1, " M");
  bool const offline = unit != 0 && theMorvuLinkTask != nullptr &&
                       !theMorvuLinkTask->SlaveActive(unit) && unit != theMorvuLinkTask->UnitID();
  char state[12];
  std::snprintf(state, sizeof state, "%-8s", offline ? "OFFLINE" : "");
  WriteAt(7, 1, state);
  ShowCursor();
}

int MorvuLinkSoloDialog::ButtonPress(unsigned code) {
  return FieldDialog::ButtonPress(code == kLetterM ? kDigit0 : code);
}

int MorvuLinkSoloDialog::Accept() {
  if (theController->MorvuLinkSolo(static_cast<int>(id->Value())) != 0) {
    Push(new MessageTimeoutDialog("INVALID SLAVE", "SELECT ANOTHER", 0, 20));
    return Continue();
  }
  return Complete();
}

// ---- slave ID ------------------------------------------------------------------

void MorvuLinkSlaveIDDialog::AddFields() {
  std::snprintf(title, sizeof title, "%s SLAVE", DIALOG_linkName);
  AddField(new StaticField(0, 0, 0, title));
  AddField(new StaticField(0, 0, 1, "ID: xx"));
  id = new NumericField(1, 4, 1, 2, theController->Prefs()->MorvuLinkID(), 1, kMaxID, 2, 0);
  AddField(id);
}

void MorvuLinkSlaveIDDialog::Initialize() {
  FieldDialog::Initialize();
  if (!LinkOn()) return;
  char line[24];
  std::snprintf(line, sizeof line, "%s ACTIVE", DIALOG_linkName);
  Message(line, "CAN'T CHANGE ID", 1);
}

char* MorvuLinkSlaveIDDialog::Selection() {
  std::snprintf(text, sizeof text, "%02ld", id != nullptr ? id->Value() : 0L);
  return text;
}

int MorvuLinkSlaveIDDialog::Accept() {
  theController->MorvuLinkID(static_cast<int>(id->Value()));
  theController->DirtyState(4);
  return Complete();
}

void MorvuLinkSlaveDialog::Initialize() {
  FieldDialog::Initialize();
  MorvuLink* const state = theMorvuLink;
  if (state == nullptr) return;
  int countdown = 1455;  // five seconds of runtime ticks
  if (state->ConfigureSlavesFlag() != 0) {
    BlinkOpBlock busy(this, "  CONFIGURING   ");
    while (countdown != 0 && state->ConfigureSlavesFlag() != 0) {
      RTXTask::Sleep(1);
      countdown--;
    }
  }
  if (countdown == 0) {
    state->ConfigureSlavesFlag(0);
    Message("LINK TIMEOUT", "PRESS ANY BUTTON", 1);
    return;
  }
  int const duplicates = theMorvuLinkTask != nullptr ? theMorvuLinkTask->DuplicateSlaveCount() : 0;
  if (duplicates != 0) theMorvuLinkTask->DuplicateSlaveCount(0);
  if (duplicates == -1) {
    Message("INCOMPATIBLE S/W", "ON MASTER UNIT", 1);
  } else if (duplicates == -2) {
    Message("INCOMPATIBLE H/W", "ON MASTER UNIT", 1);
  } else if (duplicates > 0) {
    char line[24];
    std::snprintf(line, sizeof line, "DUPLICATE ID %02d!", theController->Prefs()->MorvuLinkID());
    Message(line, "PRESS ANY BUTTON", 0);
  } else if (state->IsSlave()) {
    char line0[24];
    char line1[24];
    std::snprintf(line0, sizeof line0, "%s SLAVE", DIALOG_linkName);
    std::snprintf(line1, sizeof line1, "SLAVE ID = %d", theController->Prefs()->MorvuLinkID());
    Push(new MessageTimeoutDialog(line0, line1, PopLevels() + 1, 40));
  }
}

// ---- waiting for the link at power-up ------------------------------------------------

int MorvuLinkStartUpDialog::ButtonPress(unsigned code) {
  if (code != kCancel) return Continue();
  StartUpLinkMode(0);
  return Cancel();
}

int MorvuLinkStartUpDialog::Tick() {
  if (countdown-- <= 0) {
    countdown = 2;
    blinkState = blinkState != 0 ? 0 : 1;
    line[0] = line[15] = blinkState != 0 ? '+' : ' ';
    if (theDisplay != nullptr) theDisplay->Lcd()->CenterString(1, line, 1, 1);
  }
  if (ticksLeft > 0) {
    ticksLeft--;
    return Continue();
  }
  return Accept();
}

int MorvuLinkStartUpDialog::Accept() {
  int result;
  {
    BlinkOpBlock busy(this, "  CONFIGURING   ");
    int const chasing = theController->SlaveChaseFlag();
    result = theController->MorvuLinkFlag(1, 1);
    if (chasing != 0) theController->SlaveChaseFlag(1);
  }
  if (result != 0) {
    StartUpLinkMode(0);
    return MorvuLinkResultMessage(this, result);
  }
  char line0[24];
  std::snprintf(line0, sizeof line0, "%s MASTER", DIALOG_linkName);
  Push(new MessageTimeoutDialog(line0, "MASTER ID = M", PopLevels() + 1, 40));
  return Continue();
}
