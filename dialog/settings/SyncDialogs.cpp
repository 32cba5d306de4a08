// The sync screens: what the recorder locks to, the timecode format and rate.
#include "dialog/settings/SyncDialogs.h"

#include <cstdio>
#include <cstring>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "control/inc/Controller.h"
#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/settings/DigitalIODialogs.h"
#include "engine/QD6.h"
#include "iface/MorvuLink.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "dialog/frame/Shorthands.h"
#include "dialog/settings/SettingsChanged.h"

namespace {

// Shows the sync settings and applies them to the controller, the preferences and, for a few, the
// QD6 engine. A screen starts from the current setting; its Accept writes the choice, usually
// marks it dirty, and then completes or pushes a follow-up screen. Changes to what sync locks to,
// or how, mostly run with SlaveSyncFlag at 0 and raise it again afterwards, so sync starts afresh
// on the new setting. The format screen leads to the rate screen, and the biphase bus screen to
// the biphase rate screen, with the bus kept in a file variable in between.
constexpr unsigned kExtSync = 98;
constexpr unsigned kExtSyncFP = 67;

using settingsdialogs::Dirty;

// Timecode, MIDI timecode and biphase: the start-up sync mode stays off for
// them, as a positional source is chased rather than synced at power-up.
bool Positional(int source) { return source == 1 || source == 2 || source == 8; }

// The references that VideoLabel shows as INVALID. Reference 1 results from the 30-frame rates in
// TimecodeRateDialog::Accept, so choosing such a rate rules out video sync.
bool NoVideoStandard(int ref) { return ref == 1 || ref == 3; }

// Runs a screen inside the caller's Accept, which goes on only when ProcessDialog returns.
void RunNested(Dialog* dialog) {
  theDialogManager->PushDialog(dialog);
  theDialogManager->ProcessDialog();
}

char const* WordClockLabel(unsigned long hz) {
  switch (hz) {
    case 32000: return "&WORDCLK: 32 kHz";
    case 44056: return "&WORDCLK: 44.056";
    case 44100: return "&WORDCLK: 44.1  ";
    case 47952: return "&WORDCLK: 47.952";
    case 48000: return "&WORDCLK: 48 kHz";
    case 64000: return "&WORDCLK: 64 kHz";
    case 88112: return "&WORDCLK: 88.112";
    case 88200: return "&WORDCLK: 88.2  ";
    case 95904: return "&WORDCLK: 95.904";
    case 96000: return "&WORDCLK: 96 kHz";
    case 128000: return "&WORDCLK: 128kHz";
    case 176224: return "&WORDCLK: 176.22";
    case 176400: return "&WORDCLK: 176.4 ";
    case 191808: return "&WORDCLK: 191.81";
    case 192000: return "&WORDCLK: 192kHz";
    default: return "&WORDCLK: ???";
  }
}

char const* VideoLabel(int ref) {
  switch (ref) {
    case 0: return "&VIDEO: NTSC";
    case 2: return "&VIDEO: PAL/SECAM";
    case 4: return "&VIDEO: SLOW PAL";
    case 1:
    case 3: return "&VIDEO: INVALID";
    default: return "&VIDEO: ???";
  }
}

// Both tables are indexed by the controller's rate code, which is not the order of the rate
// screen: code 4 is 30 DF and 5 is 30, and 23.976 comes last as 6.
char const* RateLabel(int rate, bool mtc) {
  static char const* const kSmpte[] = {"&SMPTE: 24",       "&SMPTE: 25",    "&SMPTE: 29.97",
                                       "&SMPTE: 29.97 DF", "&SMPTE: 30 DF", "&SMPTE: 30",
                                       "&SMPTE: 23.976"};
  static char const* const kMtc[] = {"&MTC: 24",    "&MTC: 25", "&MTC: 29.97", "&MTC: 29.97 DF",
                                     "&MTC: 30 DF", "&MTC: 30", "&MTC: 23.976"};
  // Keeps the index inside the seven entries of either table.
  if (rate < 0 || rate > 6) return mtc ? "&MTC: ???" : "&SMPTE: ???";
  return mtc ? kMtc[rate] : kSmpte[rate];
}

}  // namespace

// ---- sync source ----------------------------------------------------------------

SyncSourceDialog::SyncSourceDialog(int prefer, int popLevels)
    : ValueChoiceDialog(popLevels, kExtSync, kExtSyncFP), preferDigital(prefer) {
  // -1 marks a source that is not offered. AddFields numbers the offered ones, and Accept never
  // matches a slot that is still -1.
  for (int32_t& s : slot) s = -1;
}

void SyncSourceDialog::AddFields() {
  // Biphase is never offered.
  static Option const kOrder[] = {kMadi,   kTdifWordSync, kTdifLR, kAdat,  kAesMulti,  kSpdif2Ch,
                                  kAes2Ch, kMtc,          kSmpte,  kVideo, kWordClock, kInternal};
  // The slot is the option's place in the list, so kOrder must run in the same order as the labels
  // joined below. MADI gets 0 and internal gets 11.
  int n = 0;
  for (Option o : kOrder) slot[o] = n++;

  // Bit 0 of the format tells S/PDIF (1) from AES (0); the remaining bits tell the kind of input.
  int const format = P()->DigitalFormat();
  Option first;
  switch (theController->SyncSource()) {
    case 1: first = kSmpte; break;
    case 2: first = kMtc; break;
    case 3: first = kVideo; break;
    case 4: first = kWordClock; break;
    case 5: first = (format & 1) != 0 ? kSpdif2Ch : kAes2Ch; break;
    case 6: first = kAdat; break;
    case 8: first = kBiphase; break;
    case 9: first = kAesMulti; break;
    case 10: first = kTdifLR; break;
    case 11: first = kTdifWordSync; break;
    case 12: first = kMadi; break;
    default: first = kInternal; break;
  }
  // Lets the digital input format override the current source. Format 3 gives 2 without bit 0, and
  // since bit 0 is set the list starts on S/PDIF. A format not listed keeps the source found
  // above.
  if (preferDigital != 0) {
    switch (format & ~1) {
      case 2: first = (format & 1) != 0 ? kSpdif2Ch : kAes2Ch; break;
      case 4: first = kAdat; break;
      case 8: first = kTdifLR; break;
      case 16: first = kAesMulti; break;
      case 32: first = kMadi; break;
      default: break;
    }
  }
  // A current source with no slot, such as biphase, starts the list on internal.
  if (slot[first] < 0) first = kInternal;

  int const rate = theController->SyncTimecodeRate();
  char const* label[kOptions];
  label[kInternal] = "&INTERNAL";
  label[kWordClock] =
      WordClockLabel(theSynchronizer != nullptr ? theSynchronizer->GetIOSampleRate() : 0);
  label[kVideo] = VideoLabel(theController->SyncVideoRef());
  label[kSmpte] = RateLabel(rate, false);
  label[kMtc] = RateLabel(rate, true);
  label[kAes2Ch] = "&AES 2CH SYNC";
  label[kSpdif2Ch] = "&S/PDIF 2CH SYNC";
  label[kAesMulti] = "&AES MULTI-CH";
  label[kAdat] = "&ADAT";
  label[kTdifLR] = "&TDIF L/R IN";
  label[kTdifWordSync] = "&TDIF WORD SYNC";
  label[kBiphase] = "&BIPHASE";
  label[kMadi] = P()->MADIOpticalIO() != 0 ? "&MADI (OPTICAL)" : "&MADI (COAX)";
  // A source without a slot adds an empty string, so it takes up no option and the numbering stays
  // in step with the text.
  auto const L = [&](Option o) { return slot[o] < 0 ? "" : label[o]; };
  std::snprintf(optionText, sizeof optionText, "%s%s%s%s%s%s%s%s%s%s%s%s%s", L(kMadi), L(kBiphase),
                L(kTdifWordSync), L(kTdifLR), L(kAdat), L(kAesMulti), L(kSpdif2Ch), L(kAes2Ch),
                L(kMtc), L(kSmpte), L(kVideo), L(kWordClock), L(kInternal));

  choice = AddChoice("SYNC REFERENCE:", optionText, slot[first]);
}

void SyncSourceDialog::Initialize() {
  FieldDialog::Initialize();
  if (theMorvuLink != nullptr && theMorvuLink->IsSlave())
    Message("CANT CHANGE SYNC", "IN MORVULINK", 1);
}

// Pressing the EXT SYNC key again, while firstKey is still set, switches sync on or off without
// using the list. Any other key clears firstKey, and from then on EXT SYNC goes to the base class
// like other keys.
int SyncSourceDialog::ButtonPress(unsigned code) {
  if ((code == kExtSync || code == kExtSyncFP) && firstKey != 0) return Toggle();
  firstKey = 0;
  return FieldDialog::ButtonPress(code);
}

// Turns sync on or off with the source as it is. The checks run only when turning on, so switching
// off is never refused.
int SyncSourceDialog::Toggle() {
  int const on = theController->SlaveSyncFlag() == 0 ? 1 : 0;
  int const source = theController->SyncSource();
  if (on != 0) {
    // The timecode source must agree with the sync source: source 1 (SMPTE) is refused while the
    // timecode source is 2 (MTC), and the other way round.
    int const tc = theController->SyncTimecodeSource();
    if (source == 1 && tc == 2) return Message("CURRENT TIMECODE", "FORMAT IS MTC", 0);
    if (source == 2 && tc == 1) return Message("CURRENT TIMECODE", "FORMAT IS SMPTE", 0);
    if (source == 3 && NoVideoStandard(theController->SyncVideoRef()))
      return Message("INVALID VID RATE", "CHECK TC RATE", 0);
    if (source == 8) M_SlippedSync();
  }
  {
    BlinkOpBlock busy(this, nullptr);
    // The chase mode is set from the preference before sync comes on, so the new lock already uses
    // it.
    theController->RechaseMode(P()->RechaseFlag());
    theController->SlaveSyncFlag(on);
    P()->StartUpSyncMode(Positional(source) ? 0 : on);
    Dirty();
  }
  return Complete();
}

// Turns the chosen option into a source code. A refusal returns before anything is stored, so the
// old source and TDIF clock stay. Otherwise sync ends up on, even for internal, which is source 0.
int SyncSourceDialog::Accept() {
  int source = theController->SyncSource();
  int tdifClock = P()->TdifClockSource();
  int const format = P()->DigitalFormat();
  int const chosen = choice != nullptr ? choice->Value() : slot[kInternal];
  auto const Is = [&](Option o) { return slot[o] >= 0 && chosen == slot[o]; };
  if (Is(kWordClock)) {
    source = 4;
  } else if (Is(kVideo)) {
    if (NoVideoStandard(theController->SyncVideoRef()))
      return Message("INVALID VID RATE", "CHECK TC RATE", 0);
    source = 3;
  } else if (Is(kSmpte)) {
    if (theController->SyncTimecodeSource() == 2)
      return Message("CURRENT TIMECODE", "FORMAT IS MTC", 0);
    source = 1;
  } else if (Is(kMtc)) {
    if (theController->SyncTimecodeSource() == 1)
      return Message("CURRENT TIMECODE", "FORMAT IS SMPTE", 0);
    source = 2;
  } else if (Is(kAes2Ch)) {
    // AES and S/PDIF share source 5, and the input format decides which it is. The option that
    // does not fit the format is refused, not switched over.
    if ((format & 1) != 0) return Message("CURRENT DIG 2-CH", "FORMAT IS S/PDIF", 0);
    source = 5;
  } else if (Is(kSpdif2Ch)) {
    if ((format & 1) == 0) return Message("CURRENT DIG 2-CH", "FORMAT IS AES", 0);
    source = 5;
  } else if (Is(kAesMulti)) {
    if (Installed(&Audio::InstalledAESChannels) == 0)
      return Message("NO AES MULTI-CH", "CARD INSTALLED", 0);
    source = 9;
    // The channel pair is asked for here, before the source is applied below.
    RunNested(new AesMultiSyncChannelPairDialog(0));
  } else if (Is(kAdat)) {
    if (Installed(&Audio::InstalledADATChannels) == 0)
      return Message("NO ADAT CARD", "INSTALLED", 0);
    source = 6;
  } else if (Is(kTdifLR)) {
    if (Installed(&Audio::InstalledTDIFChannels) == 0)
      return Message("NO TDIF CARD", "INSTALLED", 0);
    source = 10;
    // The two TDIF options differ in source and in clock: L/R is source 10 with clock 0, word sync
    // is source 11 with clock 1. For other sources the clock keeps its preference.
    tdifClock = 0;
    RunNested(new TdifTrackGroupDialog(0, 0, 0, 0));
  } else if (Is(kTdifWordSync)) {
    if (Installed(&Audio::InstalledTDIFChannels) == 0)
      return Message("NO TDIF CARD", "INSTALLED", 0);
    source = 11;
    tdifClock = 1;
  } else if (Is(kBiphase)) {
    theDialogManager->PushDialog(new BiphaseBusDialog(PopLevels() + 1));
  } else if (Is(kMadi)) {
    if (Installed(&Audio::InstalledMADIChannels) == 0)
      return Message("NO MADI CARD", "INSTALLED", 0);
    source = 12;
  } else {
    source = 0;
  }

  // Stored even if the source stays the same, and before SetPrefs, so the controller is called
  // with the new clock in place.
  P()->TdifClockSource(tdifClock);
  theController->SetPrefs();
  // Skipped when sync is already on with this source, so accepting an unchanged choice does not
  // interrupt a running lock.
  if (theController->SlaveSyncFlag() == 0 || source != theController->SyncSource()) {
    BlinkOpBlock busy(this, nullptr);
    theController->SlaveSyncFlag(0);
    theController->SyncSource(source);
    theController->RechaseMode(P()->RechaseFlag());
    // Sync is about to be on, so word clock (4) stores 1 while SMPTE (1) stores 0.
    P()->StartUpSyncMode(Positional(source) ? 0 : 1);
    Dirty();
    theController->SlaveSyncFlag(1);
  }
  return Complete();
}

// ---- timecode format and rate -------------------------------------------------------

char* TimecodeFormatDialog::FormatString() {
  static char text[] = "TC FORMAT:\n  &SMPTE   &MTC";
  return text;
}

int TimecodeFormatDialog::InitialValue() {
  return theController->SyncTimecodeSource() == 2 ? 1 : 0;
}

// A changed format is applied at once, before the rate is chosen. The flag passed on makes the
// rate screen restart a running sync even if the rate itself stays the same.
int TimecodeFormatDialog::Accept() {
  int const source = Value() == 1 ? 2 : 1;
  int changed = 0;
  if (source != theController->SyncTimecodeSource()) {
    theController->SyncTimecodeSource(source);
    theController->TimecodeReference(theController->SyncTimecodeSource());
    theController->DirtyState(5);
    changed = 1;
  }
  theDialogManager->PushDialog(new TimecodeRateDialog(changed, PopLevels() + 1));
  return Continue();
}

char* TimecodeRateDialog::FormatString() {
  static char text[] =
      "TC RATE:\n&23.976          \n   &24      &25   \n&29.97ND &29.97DF \n  &30ND    &30DF  ";
  return text;
}

// The inverse of kRate in Accept; change both together. Codes 4 and 5 swap places, because the
// screen shows 30ND before 30DF.
int TimecodeRateDialog::InitialValue() {
  switch (theController->SyncTimecodeRate()) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 6;
    case 5: return 5;
    default: return 0;
  }
}

int TimecodeRateDialog::Accept() {
  static int const kRate[] = {6, 0, 1, 2, 3, 5, 4};
  int const option = Value();
  int const rate = option >= 0 && option <= 6 ? kRate[option] : 6;
  int rateChanged = 0, videoChanged = 0;
  Controller* c = theController;
  if (rate != c->SyncTimecodeRate()) {
    c->SmpteRate(rate);
    // The video reference follows the rate: 24 gives 4 (slow PAL), 25 gives 2 (PAL), both 30s give
    // 1 (invalid), and 23.976 and the 29.97 rates give 0 (NTSC).
    int const ref = rate == 0 ? 4 : rate == 1 ? 2 : rate == 4 || rate == 5 ? 1 : 0;
    if (ref != c->SyncVideoRef()) {
      c->VideoRate(ref);
      videoChanged = 1;
    }
    c->DirtyState(5);
    rateChanged = 1;
  }
  // With sync off the new rate is only stored. With it on, what has to restart depends on the
  // source.
  if (c->SlaveSyncFlag() != 0 && (rateChanged != 0 || force != 0)) {
    int const source = c->SyncSource();
    if (source == 1 || source == 2) {
      BlinkOpBlock busy(this, nullptr);
      c->SlaveSyncFlag(0);
      // Takes the source from the timecode format, so a lock on SMPTE moves to MTC when the format
      // screen has just changed it.
      int const tc = c->SyncTimecodeSource() == 2 ? 2 : 1;
      c->SyncSource(tc);
      c->TimecodeReference(tc);
      c->SlaveSyncFlag(1);
    } else if (source == 3 && NoVideoStandard(c->SyncVideoRef())) {
      {
        // Sync goes off and stays off, as video cannot follow this rate. The inner block ends the
        // busy display before the message appears.
        BlinkOpBlock busy(this, nullptr);
        c->SlaveSyncFlag(0);
      }
      return Message("INVALID VID RATE", "CHECK TC RATE", 0);
    } else if (source == 3 && videoChanged != 0) {
      BlinkOpBlock busy(this, nullptr);
      // Read before sync is dropped, so that chasing can be resumed once sync is back on.
      int const chasing = c->SlaveChaseFlag();
      c->SlaveSyncFlag(0);
      c->TimecodeReference(c->SyncTimecodeSource());
      c->SlaveSyncFlag(1);
      if (chasing != 0) c->SlaveChaseFlag(1);
    } else if (c->SlaveChaseFlag() != 0) {
      BlinkOpBlock busy(this, nullptr);
      // For the other cases only the chase is restarted, with the reference set while it is off;
      // sync itself stays on.
      c->SlaveChaseFlag(0);
      c->TimecodeReference(c->SyncTimecodeSource());
      c->SlaveChaseFlag(1);
    }
  }
  return Complete();
}

// ---- sync offset ----------------------------------------------------------------

SyncOffsetDialog::SyncOffsetDialog(int popLevels)
    : SMPTEDialog("SET SYNC OFFSET:", popLevels, kExtSync, 96, 1) {
  OffsetFlag(1);
}

// In biphase sync the message comes up and the stored sign is not loaded.
void SyncOffsetDialog::Initialize() {
  DisplayMode(0);
  SMPTEDialog::Initialize();
  if (theController->SyncSource() == 8) {
    Message("   CANNOT SET", "IN BIPHASE SYNC", 1);
    return;
  }
  ::Song* song = theController->Song();
  sign = song != nullptr && song->SyncSignFlag() != 0 ? 1 : 0;
  ShowSign();
}

void SyncOffsetDialog::AddFields() {
  SMPTEDialog::AddFields();
  signField = new StaticField(2, 14, 1, "+");
  AddField(signField);
}

// The entry field works with biased samples: the stored offset is biased here, and Accept removes
// the bias. Without a song it starts at zero.
SampleNumber SyncOffsetDialog::InitialTime() {
  ::Song* song = theController->Song();
  return song != nullptr ? song->SyncOffset().Bias() : SampleNumber::ZeroBias();
}

void SyncOffsetDialog::ShowSign() {
  if (signField == nullptr) return;
  signField->Label(sign != 0 ? "-" : "+");
  signField->Show();
  ShowCursor();
}

// The sign is kept apart from the time. PLUS and MINUS set it, PLAY_FP flips it, and the other
// keys go to the time entry.
int SyncOffsetDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::PLUS: sign = 0; break;
    case Buttons::MINUS: sign = 1; break;
    case Buttons::PLAY_FP: sign = sign != 0 ? 0 : 1; break;
    default: return SMPTEDialog::ButtonPress(code);
  }
  ShowSign();
  return Continue();
}

int SyncOffsetDialog::Accept() {
  SampleNumber offset = GetSample().Unbias();
  {
    BlinkOpBlock busy(this, nullptr);
    theController->SyncOffset(&offset, sign);
    theController->DirtyState(1);
  }
  return Complete();
}

// ---- biphase ----------------------------------------------------------------------

namespace {
// Holds the chosen bus until BiphaseRateDialog::Accept applies it, so choosing a bus alone changes
// nothing in the controller.
int biphaseBus = 0;
}  // namespace

char* BiphaseBusDialog::FormatString() {
  static char text[] = "BI-PHASE BUS\nSOURCE: &1 &2 &3 &4";
  return text;
}

int BiphaseBusDialog::InitialValue() {
  int const bus = theController->SyncBiphaseBus();
  return bus >= 0 && bus <= 3 ? bus : 0;
}

int BiphaseBusDialog::Accept() {
  biphaseBus = Value();
  theDialogManager->PushDialog(new BiphaseRateDialog(PopLevels() + 1));
  return Continue();
}

namespace {

// The rate screens: a title over the pulses per frame.
ValueField* AddBiphaseRateFields(FieldDialog* dialog, char const* title) {
  // Eight rates are offered, so a code outside 0 to 7 falls back to 5, which is 25 per frame.
  int first = theController->SyncBiphaseRate();
  if (first < 0 || first > 7) first = 5;
  dialog->AddField(new StaticField(0, 0, 0, title));
  dialog->AddField(new StaticField(0, 0, 1, " xxxx PER FRAME"));
  // Four characters wide from column 1, which covers the xxxx of the line beneath it.
  auto* rate = new ValueField(1, 1, 1, 4, "&   2&   4&  10&12.5&  20&  25&  50& 100", first, 1);
  dialog->AddField(rate);
  return rate;
}

}  // namespace

void BiphaseRateDialog::AddFields() { rate = AddBiphaseRateFields(this, " BI-PHASE RATE:"); }

int BiphaseRateDialog::Accept() {
  Controller* c = theController;
  {
    BlinkOpBlock busy(this, nullptr);
    // Source, reference, bus and rate are all set while sync is off, so it never runs on a mixture
    // of old and new. Sync is on afterwards, whether or not it was before.
    c->SlaveSyncFlag(0);
    c->SyncSource(8);
    c->TimecodeReference(3);
    c->BiphaseBus(biphaseBus);
    c->BiphaseRate(rate != nullptr ? rate->Value() : 5);
    M_SlippedSync();
    c->RechaseMode(P()->RechaseFlag());
    Dirty();
    c->SlaveSyncFlag(1);
  }
  return Complete();
}

void BiphaseFreqDialog::AddFields() { rate = AddBiphaseRateFields(this, " BI-PHASE FREQ:"); }

int BiphaseFreqDialog::Accept() {
  Controller* c = theController;
  // Only the rate changes here, so sync returns to the state it had, unlike on the rate screen.
  int const was = c->SlaveSyncFlag();
  c->SlaveSyncFlag(0);
  c->BiphaseRate(rate != nullptr ? rate->Value() : 5);
  Dirty();
  if (was != 0) c->SlaveSyncFlag(1);
  return Complete();
}

BiphaseCounterDialog::BiphaseCounterDialog(int popLevels)
    : SMPTEDialog("BIPHASE COUNTER:", popLevels, 0, 0, 1) {
  OffsetFlag(1);
}

void BiphaseCounterDialog::Initialize() {
  DisplayMode(2);  // the film counter
  SMPTEDialog::Initialize();
}

// Without the engine the counter starts at zero.
SampleNumber BiphaseCounterDialog::InitialTime() {
  return theQD6 != nullptr ? theQD6->GetBiphaseCounter().Bias() : SampleNumber::ZeroBias();
}

int BiphaseCounterDialog::Accept() {
  SampleNumber counter = GetSample().Unbias();
  theController->BiphaseCounter(&counter);
  return Complete();
}

// ---- chase and lock settings ----------------------------------------------------------

namespace {

// External sync off around a change of how it locks, then as it was.
class SyncPause {
 public:
  // Make one inside the block that changes the setting: its end restores sync, and only if it was
  // on.
  explicit SyncPause(Dialog* dialog) : busy(dialog, nullptr), was(theController->SlaveSyncFlag()) {
    if (was != 0) theController->SlaveSyncFlag(0);
  }
  ~SyncPause() {
    if (was != 0) theController->SlaveSyncFlag(1);
  }

 private:
  // Declared first, so it is destroyed last and the busy display still covers the restart of sync
  // in the destructor.
  BlinkOpBlock busy;
  int was;
};

}  // namespace

char* SmpteLockSpeedDialog::FormatString() {
  static char text[] = "SMPTE LOCK:\n  &FAST   &SLOW";
  return text;
}

int SmpteLockSpeedDialog::InitialValue() {
  return theController->SyncSmpteLockSpeed() == 1 ? 1 : 0;
}

int SmpteLockSpeedDialog::Accept() {
  int const v = Value();
  if (v != InitialValue()) {
    SyncPause pause(this);
    theController->SyncSmpteLockSpeed(v);
    // The engine's flag runs the other way: FAST is 0 in the controller and 1 here.
    if (theQD6 != nullptr) theQD6->SetSMPTELockSpeed(v == 0 ? 1 : 0);
    Dirty();
  }
  return Complete();
}

void FreewheelDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "FREEWHEEL TIME:"));
  AddField(new StaticField(0, 0, 1, "    xx FRAMES"));
  frames = new NumericField(1, 4, 1, 2, theController->SyncFreewheelFrames(), 0, 10, 2, 0);
  AddField(frames);
}

char* FreewheelDialog::Selection() {
  // Two digits to match the field, so 7 frames reads "07".
  std::snprintf(text, sizeof text, "%02ld", frames != nullptr ? frames->Value() : 0L);
  return text;
}

int FreewheelDialog::Accept() {
  int const v = frames != nullptr ? static_cast<int>(frames->Value()) : 0;
  if (v != theController->SyncFreewheelFrames()) {
    SyncPause pause(this);
    theController->FreewheelFrames(v);
    Dirty();
  }
  return Complete();
}

char* StaticSmpteOutDialog::FormatString() {
  static char text[] = "STATIC TC OUT:\n&DISABLED &ENABLED";
  return text;
}

int StaticSmpteOutDialog::InitialValue() { return P()->StaticSmpteOutFlag() != 0 ? 1 : 0; }

int StaticSmpteOutDialog::Accept() {
  P()->StaticSmpteOutFlag(Value());
  Dirty();
  // When stopped, goes to the sample it is already at, so the locate runs again under the new
  // setting without moving the position.
  if (theController->State() == Controller::kStopped) {
    BlinkOpBlock busy(this, nullptr);
    SampleNumber at = theController->CurSample();
    theController->GotoSample(&at, 0);
  }
  return Complete();
}

void RechaseModeDialog::AddFields() {
  // The stored codes are not in list order: 2 is nudge, 1 is rechase and 0 is lock-and-drop. Any
  // other code shows as nudge, and Accept maps the options back the same way.
  int const code = P()->RechaseFlag();
  int const first = code == 1 ? 1 : code == 0 ? 2 : 0;
  mode = AddChoice("CHASE MODE:", "&NUDGE           &RECHASE         &LOCK-AND-DROP   ", first);
}

int RechaseModeDialog::Accept() {
  int const option = mode != nullptr ? mode->Value() : 0;
  int const code = option == 1 ? 1 : option == 2 ? 0 : 2;
  P()->RechaseFlag(code);
  theController->RechaseMode(code);
  Dirty();
  return Complete();
}

namespace {

using Row = PrefsChoiceDialog::Row;

// A row holds the screen text, a function giving the option to start on, and one that stores the
// accepted option.
Row const kShowSyncDrift{"SHOW SYNC DRIFT:\n&DISABLED &ENABLED",
                         [] { return P()->ShowSyncDriftMode() != 0 ? 1 : 0; },
                         [](int o) {
                           P()->ShowSyncDriftMode(o);
                           Dirty();
                         }};
Row const kSyncThreshold{"SYNC THRESHOLD\n &NORMAL   &WILD",
                         [] { return P()->SyncThresholdAdjust() == 1 ? 0 : 1; },
                         [](int o) {
                           // NORMAL stores 1 and WILD stores 10. The global is set along with the
                           // preference, so the threshold applies at once.
                           int const v = o == 0 ? 1 : 10;
                           SYNC_thresholdAdjust = v;
                           P()->SyncThresholdAdjust(v);
                           Dirty();
                         }};
Row const kPowerUpChase{"CHASE ON POWERUP\n&DISABLED &ENABLED",
                        [] { return P()->PowerUpChaseFlag() != 0 ? 1 : 0; },
                        [](int o) {
                          P()->PowerUpChaseFlag(o);
                          Dirty();
                        }};
// The only one of these rows that writes through the controller, although it reads the preference.
Row const kSyncOutput{"SYNC REF OUTPUT:\n &WORDCLK  &THRU",
                      [] { return P()->SyncOutput() == 1 ? 1 : 0; },
                      [](int o) {
                        theController->SyncOutput(o);
                        Dirty();
                      }};
Row const kLostSyncRecord{"LOST SYNC IN REC\n &STOP  &CONTINUE ",
                          [] { return P()->LostSyncRecordFlag() != 0 ? 1 : 0; },
                          [](int o) {
                            P()->LostSyncRecordFlag(o);
                            Dirty();
                          }};

}  // namespace

MORVU_PREFS_CHOICE_BODY(ShowSyncDriftDialog, kShowSyncDrift)
MORVU_PREFS_CHOICE_BODY(SyncThresholdDialog, kSyncThreshold)
MORVU_PREFS_CHOICE_BODY(PowerUpChaseDialog, kPowerUpChase)
MORVU_PREFS_CHOICE_BODY(SyncOutputDialog, kSyncOutput)
MORVU_PREFS_CHOICE_BODY(LostSyncRecordDialog, kLostSyncRecord)
