// External machine control: switching the 9-pin slave or MIDI Machine Control on or off.
#include "dialog/settings/MachineControlDialogs.h"

#include <cstdio>

#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "iface/MIDIControl.h"
#include "model/Prefs.h"
#include "sony/SonyTransceiver.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Offers to switch external machine control on or off, as 9-pin or MMC, and carries the switch
// out. FormatString reads which protocol is running and leaves its findings in enable and type;
// Accept uses them to push one of the two control dialogs, so the text must have been formatted
// first. The pushed dialog switches in Initialize, reads the state back and stores that result,
// not the request, in the preferences.
bool NinePinOn() { return theSonyTransceiver != nullptr && theSonyTransceiver->IsEnabled() != 0; }

}  // namespace

char* MachineControlDialog::FormatString() {
  enable = 1;
  type = P()->MachineCtrlType();
  // A running protocol overrides the preferred one, and 9-pin is asked first: with MMC preferred
  // but 9-pin on, the screen reads "DISABLE 9-PIN?".
  if (NinePinOn()) {
    enable = 0;
    type = 0;
  } else if (MIDI_MMCEnabled() != 0) {
    enable = 0;
    type = 1;
  }
  std::snprintf(text, sizeof text, "%sABLE %s?\n    &NO    &YES", enable != 0 ? "EN" : "DIS",
                type == 1 ? "MMC" : "9-PIN");
  return text;
}

int MachineControlDialog::Accept() {
  if (Value() != 1) return Complete();
  if (theSynchronizer == nullptr || theSynchronizer->CanChase() == 0) {
    Printf("CAN'T ENABLE MACHINE CONTROL: No sync processor installed");
    return Message("SYNC PROCESSOR", "NOT INSTALLED", 1);
  }
  if (type == 1)
    theDialogManager->PushDialog(new MIDIControlDialog(enable, PopLevels() + 1));
  else
    theDialogManager->PushDialog(new NinePinControlDialog(enable, PopLevels() + 1));
  return Continue();
}

namespace {

using Row = PrefsChoiceDialog::Row;

// Sets only the preference and switches nothing; the choice counts when neither protocol is
// running.
Row const kMachineControlType{"MACH CTRL TYPE:\n  &9-PIN   &MMC",
                              [] { return P()->MachineCtrlType() == 1 ? 1 : 0; },
                              [](int o) {
                                P()->MachineCtrlType(o != 0 ? 1 : 0);
                                theController->DirtyState(4);
                              }};

}  // namespace

MORVU_PREFS_CHOICE_BODY(MachineControlTypeDialog, kMachineControlType)

void NinePinControlDialog::Initialize() {
  bool on;
  {
    // The inner braces end the busy message before the result is put on the screen.
    BlinkOpBlock busy(this, "  CONFIGURING   ");
    if ((NinePinOn() ? 1 : 0) == (enable != 0 ? 1 : 0))
      Printf("MACH CTRL: Hmmm...9-pin is already %sabled", enable != 0 ? "en" : "dis");
    // Without a transceiver nothing is switched, and the state read back is off, so the screen
    // says "MODE DISABLED".
    if (theSonyTransceiver != nullptr) theSonyTransceiver->Enable(enable);
    on = NinePinOn();
    P()->SonyEnableFlag(on ? 1 : 0);
    theController->DirtyState(4);
  }
  if (!on) Line1("MODE DISABLED");
  MessageTimeoutDialog::Initialize();
}

void MIDIControlDialog::Initialize() {
  bool on;
  {
    BlinkOpBlock busy(this, "  CONFIGURING   ");
    if ((MIDI_MMCEnabled() != 0 ? 1 : 0) == (enable != 0 ? 1 : 0))
      Printf("MACH CTRL: Hmmm...MMC is already %sabled", enable != 0 ? "en" : "dis");
    MIDI_EnableMMC(enable);
    // Read back after the switch, so a refused enable is stored and shown as disabled.
    on = MIDI_MMCEnabled() != 0;
    P()->MMCEnableFlag(on ? 1 : 0);
    theController->DirtyState(4);
  }
  if (!on) Line1("MODE DISABLED");
  MessageTimeoutDialog::Initialize();
}
