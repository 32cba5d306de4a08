// The time-entry screen of the edit wizards: while a time is entered the transport keys, jog.
#include "dialog/frame/SMPTETransportDialog.h"

#include "ChannelMask.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/WheelCounter.h"
#include "engine/QD6.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Runs the transport from inside a time-entry dialog and checks edit points. Two flags carry the
// state: active says the field follows the controller, and cued says the transport need not be
// located to the entered time again. A motion key calls CueTransport, starts the controller and
// sets active; Tick then copies the position into the field until the controller stops.
// ResetTransport stops it and keeps the place reached, which is why the keys that accept, cancel
// or open another screen call it first.
int Refuse(char const* line1, char const* line2, int complete) {
  Dialog* top = theDialogManager != nullptr ? theDialogManager->CurDialog() : nullptr;
  if (top != nullptr) top->Message(line1, line2, complete);
  return 0;
}

constexpr unsigned kSoloLamps = 236;

}  // namespace

SMPTETransportDialog::SMPTETransportDialog(char const* title, char const* recall, int popLevels,
                                           unsigned cancelCode1, unsigned cancelCode2, int timeRow)
    : SMPTEDialog(title, popLevels, cancelCode1, cancelCode2, timeRow), recallTitle(recall) {}

// Locates once per entered time. A second motion key, such as REWIND during PLAY, finds cued set
// and goes on from where the transport is.
void SMPTETransportDialog::CueTransport() {
  if (cued == 0 && theController != nullptr) {
    SampleNumber at = GetSample();
    theController->GotoSample(&at, 0);
    cued = 1;
  }
  CursorOff();
}

void SMPTETransportDialog::SetSMPTE(SampleNumber time) {
  // While active is set, a new time stops the transport first, and an invalid time stands for the
  // current position. With active at 0 the time goes through unchanged.
  if (active != 0 && theController != nullptr) {
    BlinkOpBlock blink(this);
    if (time.IsInvalid()) time = theController->CurSample();
    theController->Stop();
  }
  SMPTEDialog::SetSMPTE(time);
  if (active != 0) CursorOff();
  cued = 0;
}

void SMPTETransportDialog::ResetTransport() {
  if (active != 0 && theController != nullptr) {
    {
      // The braces end this blink block before SetSMPTE, which sees active still set, opens its
      // own.
      BlinkOpBlock blink(this);
      theController->Stop();
    }
    SetSMPTE(theController->CurSample());
  }
  active = 0;
  CursorOn();
  // Set last, since SetSMPTE clears it: after a stop the transport already stands at the time
  // shown.
  cued = 1;
}

int SMPTETransportDialog::Cancel() {
  ResetTransport();
  return Dialog::Cancel();
}

int SMPTETransportDialog::ButtonPress(unsigned code) {
  Controller* c = theController;
  // With track solo on, a track is soloed while its key is held; ButtonRelease undoes it. Key code
  // 1 is track 0.
  if (Buttons::IsTrack(code) != 0) {
    if (c != nullptr && c->TrackSoloFlag() != 0) c->SetTrackSolo(static_cast<int>(code) - 1, 1);
    return Continue();
  }
  if (c == nullptr) return SMPTEDialog::ButtonPress(code);
  bool const repeat = theDialogManager != nullptr && theDialogManager->RepeatFlag() != 0;
  switch (code) {
    case Buttons::PLAY:
    case Buttons::PLAY_FP:
    case Buttons::REVPLAY:
    case Buttons::REVPLAY_FP: {
      BlinkOpBlock blink(this);
      CueTransport();
      c->Play(code == Buttons::PLAY || code == Buttons::PLAY_FP ? 1 : 0, Controller::kNow);
      active = 1;
      return Continue();
    }
    case Buttons::STOP:
    case Buttons::STOP_FP: ResetTransport(); return Continue();
    case Buttons::REWIND:
    case Buttons::REWIND_FP:
    case Buttons::FASTFWD:
    case Buttons::FASTFWD_FP: {
      BlinkOpBlock blink(this);
      // Key repeats are swallowed so that a held key starts the winding once.
      if (!repeat) {
        CueTransport();
        if (code == Buttons::REWIND || code == Buttons::REWIND_FP)
          c->Rewind();
        else
          c->FastForward();
        active = 1;
      }
      return Continue();
    }
    case kShuttleKey:
    case kJogKey: {
      BlinkOpBlock blink(this);
      int const on = code == kShuttleKey ? c->ShuttleFlag() : c->JogFlag();
      if (on != 0) {
        ResetTransport();
      } else {
        CueTransport();
        c->Scrub(code == kShuttleKey ? 0 : 1);
        active = 1;
      }
      return Continue();
    }
    case kTrackSolo: c->TrackSolo(c->TrackSoloFlag() != 0 ? 0 : 1, -1); return Continue();
    case kMarkLocKey:
      ResetTransport();
      if (IsValidSMPTE() == 0) return Continue();
      return Accept();
    case kRecallLocKey:
      ResetTransport();
      {
        ScreenCall call;
        call.title = recallTitle;
        MAINDIAL_PushScreen(MainScreen::kRecallLoc, call);
      }
      // Nothing moves here, but active makes the next Tick fetch the controller's position, which
      // the pushed screen may have changed. That Tick clears active again if the transport is
      // stopped with no delayed go.
      active = 1;
      return Continue();
    case Buttons::PLUS:
    case Buttons::MINUS:
      ResetTransport();
      {
        ScreenCall call;
        call.at = GetSample();
        MAINDIAL_PushScreen(
            code == Buttons::PLUS ? MainScreen::kAddTime : MainScreen::kSubtractTime, call);
      }
      active = 1;
      return Continue();
    case Buttons::MENUESC_FP:
    case Buttons::ENTER:
    case Buttons::CANCEL: ResetTransport(); return SMPTEDialog::ButtonPress(code);
    default:
      // An edited time is where the next transport key starts from.
      if (code == Buttons::UP || code == Buttons::DOWN || Buttons::IsNumeric(code) != 0) cued = 0;
      return SMPTEDialog::ButtonPress(code);
  }
}

int SMPTETransportDialog::ButtonRelease(unsigned code) {
  if (Buttons::IsTrack(code) != 0) {
    if (theController != nullptr && theController->TrackSoloFlag() != 0)
      theController->SetTrackSolo(static_cast<int>(code) - 1, 0);
    return Continue();
  }
  return FieldDialog::ButtonRelease(code);
}

int SMPTETransportDialog::Wheel(int movement, unsigned counter) {
  Controller* c = theController;
  // With shuttle or jog on, the wheel drives the transport; otherwise it edits the time, which
  // must then be located afresh.
  if (c != nullptr && (c->ShuttleFlag() != 0 || c->JogFlag() != 0)) {
    if (c->ShuttleFlag() != 0)
      c->Shuttle(movement, counter);
    else
      c->Jog(movement, counter);
    active = 1;
    CursorOff();
    return Continue();
  }
  cued = 0;
  return SMPTEDialog::Wheel(movement, counter);
}

int SMPTETransportDialog::Strip(unsigned, unsigned position) {
  ResetTransport();
  if (theController == nullptr) return Continue();
  // The strip picks a time between the start of the timeline and the end
  // of the song.
  long const zero = static_cast<int32_t>(SampleNumber::ZeroBias().Sample());
  long const end = static_cast<int32_t>(theController->SongEnd().Sample());
  // SetSMPTE clears cued, so the next motion key starts from the time picked here.
  SetSMPTE(SampleNumber(Map::StripLong(static_cast<long>(position), zero, end)));
  return Continue();
}

int SMPTETransportDialog::Tick() {
  Controller* c = theController;
  if (active != 0 && c != nullptr) {
    // The base version has to be called: this class's own SetSMPTE would stop the transport at
    // each tick.
    SMPTEDialog::SetSMPTE(c->CurSample());
    bool const delayed = theQD6 != nullptr && theQD6->DelayedGoFlag() != 0;
    // A stopped controller with a delayed go pending still counts as running, so the field keeps
    // following.
    if (c->State() == Controller::kStopped && !delayed) {
      active = 0;
      CursorOn();
    } else {
      CursorOff();
    }
  }
  Blink();
  return Continue();
}

void SMPTETransportDialog::Blink() {
  // The phase flips on every second tick: one tick flips it and sets the countdown to 1, the next
  // counts it down.
  if (blinkCountdown != 0) {
    blinkCountdown--;
    return;
  }
  blinkCountdown = 1;
  blinkPhase = blinkPhase != 0 ? 0 : 1;
  Controller* c = theController;
  if (c == nullptr || c->TrackSoloFlag() == 0) return;
  Light(kTrackSolo, blinkPhase);
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    int const on = c->Solo(t) != 0 ? blinkPhase : 0;
    // Each track has two lights, codes t + 1 and 236 + t; track 0 has 1 and 236.
    Light(static_cast<unsigned>(t + 1), on);
    Light(kSoloLamps + static_cast<unsigned>(t), on);
  }
}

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
  // Type 0 needs the length of one fade and type 2 of two; type 1 is not measured against the
  // fade. A length of 9000 with a fade of 4800 passes as type 0 and fails as type 2, which needs
  // 9600.
  if (fadeType == 0 && length < fade.Sample())
    return Refuse("EDIT LENGTH MUST", "BE >= FADE TIME", complete);
  if (fadeType == 2 && length < 2 * fade.Sample())
    return Refuse("EDIT LENGTH MUST", "BE >= 2X FADE", complete);
  return 1;
}
