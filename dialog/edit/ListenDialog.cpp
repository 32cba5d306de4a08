// Auditioning the clipboard: the controller plays it as if it lay at the song's start.
#include "dialog/edit/ListenDialog.h"

#include "Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "engine/QD6.h"
#include "model/Clipboard.h"
#include "model/Song.h"
#include "model/System.h"
#include "dialog/frame/Shorthands.h"

// Initialize() turns away an empty clipboard or one in another bit format, and otherwise starts
// playback. From then on Tick() polls the transport and closes the dialog, while Finish() stops
// the playback. The listening flag ties them together: it is set once both checks have passed, so
// a refused dialog neither polls nor stops anything.
ListenDialog::ListenDialog(int popLevels) : TwoLineDialog(popLevels, kPasteKey, kListenKey) {}

void ListenDialog::Initialize() {
  TwoLineDialog::Initialize();
  Clipboard const* clip = theController->System()->Clip();
  if (clip->Length().Sample() == 0) {
    Message("NOTHING IN CLIP", nullptr, 1);
    return;
  }
  if (theController->Song()->AudioFormat() != clip->SourceAudioFormat()) {
    Message("WRONG BIT RES", "LISTEN CANCELLED", 1);
    return;
  }
  listening = true;
  CursorOff();
  BlinkOpBlock block(this);
  if (theQD6 != nullptr) theQD6->GetClipBoardWaveData();
  theController->Listen(1);
}

int ListenDialog::Tick() {
  if (!listening) return Continue();
  long long const p = theController->CurSample().Sample();
  long long const s = theController->Song()->StartTime().Sample();
  long long const n = theController->System()->Clip()->Length().Sample();
  // With a start of 1000 and a length of 500, position 1000 gives -1, 1200 gives 0 and 1500 gives
  // -2.
  int const code = p >= s + n ? -2 : p <= s ? -1 : 0;
  theController->ShowSMPTE(theController->CurSample());
  theController->ShowDisplay(code, "", "CLP");
  // Both conditions are needed: a transport stopped short of the end leaves the dialog open.
  if (theController->State() == Controller::kStopped && code == -2) return Complete();
  return Continue();
}

int ListenDialog::ButtonPress(unsigned code) {
  if (code == Buttons::STOP || code == Buttons::STOP_FP) return Cancel();
  return TwoLineDialog::ButtonPress(code);
}

void ListenDialog::Finish() {
  if (listening) {
    // Cleared first, so a second Finish() would not stop playback again.
    listening = false;
    BlinkOpBlock block(this);
    theController->Listen(0);
  }
  TwoLineDialog::Finish();
}
