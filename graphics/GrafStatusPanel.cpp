// The graphics display's status panel: its items, the rates, sync, project and
// locate fields, the disk configuration, and the digital I/O and routing display.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "Drivers/sync/Synchronize.h"
#include "graphics/DirectScreen.h"
#include "graphics/GrafCurrent.h"
#include "graphics/GrafStat.h"
#include "graphics/ViVarovi.h"
#include "iface/MorvuLink.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "model/System.h"
#include "rembus/Display.h"

namespace {

using namespace graf_current;

// Reads as dark (0) while there is no display object, so callers need no check of their own.
int Lamp(unsigned code) { return theDisplay != nullptr ? theDisplay->Led()->ButtonLight(code) : 0; }

}  // namespace

// ---- status items ----

void ViVarovi::CreateStatusItems() {
  // The st members are plain pointers into items, which owns the objects. Clearing destroys every
  // item they point at, so each one has to be assigned again below before anything draws or
  // updates the panel.
  items.clear();
  // Each of these helpers takes the raw pointer before the owner is moved into items. The pointer
  // stays good as the list grows, because only the owning pointers move and not the items
  // themselves.
  auto field = [&](Rect* r, int c, int row, int w, int last) {
    auto f = std::make_unique<StatusField>(r, c, row, w, last, nullptr, nullptr, 1);
    StatusField* p = f.get();
    items.push_back(std::move(f));
    return p;
  };
  auto box = [&](Rect* r, int c, int row, int last) {
    auto b = std::make_unique<StatusBox>(r, c, row, last, nullptr, nullptr);
    StatusBox* p = b.get();
    items.push_back(std::move(b));
    return p;
  };
  auto number = [&](Rect* r, int c, int row, int w, int last) {
    auto n = std::make_unique<StatusNumber>(r, c, row, w, last, nullptr, nullptr);
    StatusNumber* p = n.get();
    items.push_back(std::move(n));
    return p;
  };
  auto smpte = [&](Rect* r, int c, int row, int w, int last, int style) {
    auto n = std::make_unique<StatusSMPTE>(r, c, row, w, last, nullptr, nullptr, style);
    StatusSMPTE* p = n.get();
    items.push_back(std::move(n));
    return p;
  };
  auto tach = [&](Rect* r, int c, int row, char const* l1, char const* l2) {
    auto n = std::make_unique<StatusTach>(r, c, row, 0, l1, l2);
    StatusTach* p = n.get();
    items.push_back(std::move(n));
    return p;
  };
  st.sampleRate = field(&syncBox, 6, 0, 39, 9);
  st.timecodeRate = field(&syncBox, 6, 1, 39, 9);
  st.incomingRate = field(&syncBox, 16, 1, 39, -17);
  st.extSync = box(&syncBox, 5, 2, 14);
  st.extSync->LeftFlag(0);
  st.syncSource = field(&syncBox, 11, 2, 51, 11);
  st.chase = box(&syncBox, 5, 3, 14);
  st.chase->LeftFlag(0);
  st.chaseRef = field(&syncBox, 11, 3, 51, 11);
  st.wordLength = field(&syncBox, 17, 0, 15, -1);
  st.varispeedLamp = box(&transportBox, 0, 0, 9);
  st.varispeedLamp->Fgd(175);
  st.varispeed = number(&transportBox, 11, 0, 33, 0);
  st.varispeed->Fgd(175);
  st.cycle = box(&transportBox, 0, 1, 9);
  st.autoInput = box(&transportBox, 11, 1, -2);
  st.autoPunch = box(&transportBox, 0, 2, 9);
  st.autoPunch->Fgd(175);
  st.autoPlay = box(&transportBox, 11, 2, -2);
  st.preRollOn = box(&transportBox, 0, 3, 9);
  st.preRoll = number(&transportBox, 11, 3, 15, 1);
  st.postRoll = number(&transportBox, 11, 4, 15, 1);
  st.xfade = number(&editBox, 11, 0, 28, 11);
  // Two items of the edit box that nothing fills: drawn empty, as the
  // layout has them.
  field(&editBox, 11, 0, 32, 0);
  st.undo = field(&editBox, 9, 1, 51, 27);
  fixedRegion.XYXY(0, 11, 800, 611);
  st.digitalIn = field(&fixedRegion, 11, 10, 44, -6);
  st.undoLevels = number(&editBox, 15, 2, 15, 15);
  box(&editBox, 9, 2, 0)->LeftFlag(0);
  st.memory = tach(&strip, -71, 0, "RAM", "KB");
  st.memory->Y(st.memory->Y() + 1);
  st.memory->LeftFlag(0);
  st.dsp = tach(&strip, -71, 1, "DSP%", nullptr);
  st.dsp->Y(st.dsp->Y() - 1);
  st.dsp->LeftFlag(0);
  st.cpu = tach(&strip, -71, 2, "CPU%", nullptr);
  st.cpu->Y(st.cpu->Y() - 3);
  st.cpu->LeftFlag(0);
  st.outputSpeed = tach(&strip, -60, 2, nullptr, nullptr);
  st.outputSpeed->Y(st.outputSpeed->Y() - 3);
  st.outputSpeed->Width(st.outputSpeed->W() - 30);
  st.outputSpeed->LeftFlag(0);
  st.regions = number(&strip, -60, 1, 40, 0);
  st.regions->Label2("#R");
  st.regions->X(st.regions->X() + 2);
  st.regions->Y(st.regions->Y() - 2);
  st.syncOffset = smpte(&syncBox, 7, 4, 93, 1, 1);
  st.link = field(&marksBox, 9, 0, 72, 6);
  st.startTime = smpte(&marksBox, 7, 1, 88, 6, 0);
  st.markIn = smpte(&marksBox, 7, 2, 88, 6, 0);
  st.markRef = smpte(&marksBox, 7, 3, 88, 6, 0);
  st.markOut = smpte(&marksBox, 7, 4, 88, 6, 0);
  st.range = smpte(&marksBox, 7, 5, 88, 6, 1);
  st.counterMode = field(&marksBox, 7, 6, 88, 6);
  // The memory text: the machine's memory in KB, or MB above 99999 KB.
  unsigned long const kb = RTXMemory::MaximumMemory() / 1024;
  // The division drops the remainder, so the figure is rounded down. For example 131072 KB gives
  // 1280 tenths and reads "128.0MB", while 65536 KB stays under the limit and reads "65536KB".
  if (kb > 99999) {
    long const tenths = static_cast<long>(kb * 10 / 1024);
    std::snprintf(memoryText, sizeof memoryText, "%ld.%ldMB", tenths / 10, tenths % 10);
  } else {
    std::snprintf(memoryText, sizeof memoryText, "%ldKB", static_cast<long>(kb));
  }
  // Label2 keeps the pointer and not the characters, so the text has to live in a member that
  // lasts as long as the item. A local buffer would leave the label dangling.
  st.memory->Label2(memoryText);
  // The route labels sit at the middle of their lane at the default zoom: with lanes 20 pixels
  // high, row 0 gets y 10 and row 1 gets y 30. Entries past the rows of the layout are not built
  // here, which is why UpdateDigital tests for null before it uses one.
  for (int i = 0; i < rowsOfLayout && i < BaseChannelMask::kTracks; ++i) {
    int const lh = laneHeight[defaultVertZoom];
    int const yy = lh / 2 + i * lh;
    inRoute[i] = std::make_unique<StatusRoute>(&blockPort, -42, yy, 13);
    outRoute[i] = std::make_unique<StatusRoute>(&blockPort, -24, yy, 18);
  }
  if (large != 0)
    progress = std::make_unique<StatusProgress>(457, 757, 219, 5);
  else
    progress = std::make_unique<StatusProgress>(233, 589, 219, 5);
  // InitDiskConfig chooses its items by diskConfig, so the value has to be stored before the call.
  diskConfig = theController != nullptr ? theController->DiskConfig() : 0;
  InitDiskConfig();
}

// Rebuilds the disk items to suit the current diskConfig. It has to run again whenever that value
// changes, since the number of group fields and the place of the text depend on it.
void ViVarovi::InitDiskConfig() {
  // Dropping the plain pointers first means none is left pointing at an item that diskItems is
  // about to destroy. It also leaves unused groups null, which GroupMinutes and DrawDiskConfig
  // take as "no such field".
  disk = {};
  diskItems.clear();
  auto number = [&](int c, int row, int w, int last) {
    auto n = std::make_unique<StatusNumber>(&strip, c, row, w, last, nullptr, nullptr);
    StatusNumber* p = n.get();
    diskItems.push_back(std::move(n));
    return p;
  };
  // Configuration 6 shows two recording groups side by side, and all others show one wider number.
  // Both branches set disk.text, so the code after them can use it without a test.
  if (diskConfig == 6) {
    disk.group[0] = number(-18, 0, 27, 0);
    disk.group[1] = number(-11, 0, 27, 0);
    auto f = std::make_unique<StatusField>(&strip, -18, 1, 69, -1, nullptr, nullptr, 1);
    disk.text = f.get();
    diskItems.push_back(std::move(f));
  } else {
    disk.group[0] = number(-12, 0, 32, 10);
    auto f = std::make_unique<StatusField>(&strip, -18, 1, 69, 24, nullptr, nullptr, 1);
    disk.text = f.get();
    diskItems.push_back(std::move(f));
  }
  auto t = std::make_unique<StatusTach>(&strip, -18, 2, 0, nullptr, nullptr);
  t->Y(t->Y() - 2);
  t->X(t->X() - 2);
  t->Width(t->W() + 11);
  disk.tach = t.get();
  diskItems.push_back(std::move(t));
  disk.text->LeftFlag(1);
  disk.text->Y(disk.text->Y() - 1);
}

// ---- the status panel ----

void ViVarovi::UpdateStatus() {
  // The pass stops here, with nothing on the panel touched, when Owes returns true. UpdateDigital
  // makes its own TriedSongLock while this one is still held, so the lock's behaviour on a second
  // try by the same thread matters to any change here.
  TriedSongLock songLock;
  if (Owes(songLock, kOweStatus)) return;
  Controller* c = theController;
  ::Song* song = CurSong();
  ::Prefs* prefs = CurPrefs();
  // Changes are only noted while the fields are updated. The costly redraws of lanes and counters
  // follow near the end, once each, however many causes there were.
  bool counters = false, lanes = false;
  int const mode = c != nullptr ? std::clamp(c->DisplayMode(), 0, 2) : 0;
  // A new counter mode changes how every position is written, although no position has moved. The
  // zoom is also brought back within its limit, and only then do the lanes need repainting.
  if (mode != counterMode) {
    counterMode = mode;
    counters = true;
    if (hz > HorzZoomLimit()) {
      hz = HorzZoomLimit();
      lanes = true;
    }
  }
  // The call must be made on every pass, even if counters is already true, because it also updates
  // the rate fields.
  if (UpdateStatusRates(c, song)) counters = true;
  UpdateStatusSync(c, prefs);
  st.varispeedLamp->OnFlag(Lamp(68));
  st.cycle->OnFlag(Lamp(70));
  if (prefs != nullptr) {
    st.autoPunch->OnFlag(prefs->AutoPunchFlag());
    st.autoInput->OnFlag(prefs->AutoInputFlag());
    st.autoPlay->OnFlag(prefs->AutoPlayFlag());
  }
  if (song != nullptr) UpdateStatusSong(song, prefs);
  if (c != nullptr && c->System() != nullptr && c->System()->NPE() != nullptr)
    st.xfade->Value(c->System()->NPE()->EditXfadeTime());
  st.markIn->CurSample(seenIn);
  st.markOut->CurSample(seenOut);
  // While the trigger waits, the reference mark alternates between the message and blanks in step
  // with Flash. Once the wait is over, CurSample puts the position back.
  if (c != nullptr && c->SyncMarkTriggerWaitingFlag() != 0)
    st.markRef->Text(Flash() != 0 ? " -- WAITING -- " : "               ");
  else
    st.markRef->CurSample(seenRef);
  // A mark at sample 0 counts as not set, and the range then shows zero. With marks at 48000 and
  // 144000 the difference passed on is 96000 samples, before Bias is applied.
  if (seenIn.Sample() != 0 && seenOut.Sample() != 0)
    st.range->CurSample(SampleNumber(seenOut.Sample() - seenIn.Sample()).Bias());
  else
    st.range->CurSample(SampleNumber(0));
  char const* modeText = counterMode == 1                          ? "Bars / Beats"
                         : counterMode == 2                        ? "Feet / Frames"
                         : c != nullptr && c->SyncDisplay() == 128 ? "Int/Ext SMPTE"
                                                                   : "SMPTE";
  st.counterMode->Text(modeText, 1, true);
  st.link->Text(LinkText(), 1, true);
  UpdateDiskConfig();
  UpdateDigital();
  // The limits are worked out from the reduced zoom before the tracks are drawn. In the other
  // order the lanes would be painted with the old limits.
  if (lanes) {
    LogicalMask all;
    all.SetAllTracks();
    CalcScreenLimits();
    UpdateTracks(all);
  }
  // The items redraw by themselves only when their value changes. After a change of rate or mode
  // the same sample position reads differently, so the counters, the scale and the points have to
  // be redrawn explicitly.
  if (counters) {
    RedrawCounters();
    DrawSMPTE();
    DrawScale();
    DrawPoints(0);
  }
  // perfShown remembers what is on screen, so the panels are painted or erased here only when the
  // flag changes and not on each pass.
  if (MORVU_grafixPerfFlag != 0 && !perfShown) {
    UpdateGfxPerfPanels(1);
    perfShown = true;
  } else if (MORVU_grafixPerfFlag == 0 && perfShown) {
    EraseGfxPerfPanels();
    perfShown = false;
  }
  // The clock background belongs to the large layout alone. Missing preferences count as the clock
  // being off, which erases it if it was shown.
  if (large != 0) {
    int const clock = prefs != nullptr ? prefs->ClockMode() : 0;
    if (clock != 0 && !clockShown) {
      UpdateClockBackground(1);
      clockShown = true;
    } else if (clock == 0 && clockShown) {
      EraseClockBackground();
      clockShown = false;
    }
  }
  songLock.Release();
}

// The status panel's rates: the project's sample rate and word length, the
// time code's rate and the incoming one. True when a counter must be redrawn.
bool ViVarovi::UpdateStatusRates(Controller* c, ::Song* song) {
  bool counters = false;
  // This text serves for 48000, for a missing project and for any rate not listed below.
  char const* rate = "48";
  switch (song != nullptr ? song->SampleRate() : 48000) {
    case 32000: rate = "32"; break;
    case 44056: rate = "44.056"; break;
    case 44100: rate = "44.1"; break;
    case 47952: rate = "47.952"; break;
    case 64000: rate = "64"; break;
    case 88112: rate = "88.112"; break;
    case 88200: rate = "88.2"; break;
    case 95904: rate = "95.904"; break;
    case 96000: rate = "96"; break;
    case 128000: rate = "128"; break;
    case 176224: rate = "176.224"; break;
    case 176400: rate = "176.4"; break;
    case 191808: rate = "191.808"; break;
    case 192000: rate = "192"; break;
    default: break;
  }
  // The field still holds the text of the last pass, so it doubles as the memory of the old rate.
  // The comparison has to come before Text replaces it; afterwards the two would always match.
  if (std::strcmp(rate, st.sampleRate->Text()) != 0) counters = true;
  st.sampleRate->Text(rate, 1, true);
  st.wordLength->Text(song != nullptr && song->AudioFormat() == 2 ? "24" : "16", 1, true);
  // The position in this table is the controller's rate code, and the tests on r below rely on the
  // same order. Without a controller the code is 5, "30".
  static char const* const kRates[8] = {"24",  "25", "29.97",  "29.97D",
                                        "30D", "30", "23.976", "23.976D"};
  int const r = c != nullptr ? std::clamp(c->SyncTimecodeRate(), 0, 7) : 5;
  if (std::strcmp(kRates[r], st.timecodeRate->Text()) != 0) counters = true;
  timecodeRate = r;
  st.timecodeRate->Text(kRates[r], 1, true);
  int const incoming = c != nullptr ? c->IncomingSmpteRate() : -1;
  char const* in = " ---- ";
  bool mismatch = false;
  switch (incoming) {
    // These codes name an exact rate, so anything but the same code as the chosen rate is a
    // mismatch. Code 7 is not among them and falls to the default, which shows dashes and no
    // mismatch.
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      in = kRates[incoming];
      mismatch = r != incoming;
      break;
    // Codes 10, 14 and 15 tell only part of the rate, so each agrees with two settings. With
    // "29.97D" chosen (3), code 14 matches, as it would for "30D" (4), while code 15 is a mismatch
    // because it accepts only 2 and 5.
    case 10:
      in = "24 ?";
      mismatch = r != 0 && r != 6;
      break;
    case 14:
      in = "DF";
      mismatch = r != 3 && r != 4;
      break;
    case 15:
      in = "NON-DF";
      mismatch = r != 2 && r != 5;
      break;
    default: break;
  }
  // A mismatch blinks whatever the lock state is, but takes colour 175 only when the two masked
  // bits equal 8. Fgd merely stores the colour, so it is set before Text, which may draw.
  int const locked = c != nullptr ? c->SyncLockFlag() & 0xC : 0;
  st.incomingRate->Fgd(mismatch && locked == 8 ? 175 : 4);
  st.incomingRate->Text(mismatch && Flash() == 0 ? "      " : in, 1, true);
  return counters;
}

// The status panel's sync source and chase reference.
void ViVarovi::UpdateStatusSync(Controller* c, ::Prefs* prefs) {
  st.extSync->OnFlag(Lamp(98));
  st.chase->OnFlag(Lamp(94));
  char const* source = "Internal";
  if (c != nullptr && c->SlaveSyncFlag() != 0) {
    // A synchronizer value of 7 on the QD6 overrides the controller's own source, and the chase
    // reference below follows the same rule.
    int src = c->SyncSource();
    if (theQD6 != nullptr && theQD6->GetSynchronizer() == 7) src = 7;
    static char const* const kSources[13] = {
        "Internal", "SMPTE",   "MTC",     "Video", "Word",      "AES/EBU", "ADAT",
        "MRVLink",  "Biphase", "AES I/O", "TDIF",  "TDIF Word", "MADI"};
    source = src >= 0 && src <= 12 ? kSources[src] : "Internal";
    // The low bit of the digital format tells S/PDIF from AES, here as in UpdateDigital.
    if (src == 5 && prefs != nullptr && (prefs->DigitalFormat() & 1) != 0) source = "S/PDIF";
  }
  st.syncSource->Text(source, 1, true);
  char const* chase = "Internal";
  if (c != nullptr && c->SlaveChaseFlag() != 0) {
    // These codes are not the source codes above: 3 is "Video" as a sync source but "Biphase" as a
    // chase reference. The two lists cannot share a table.
    int ref = c->TimecodeReference();
    if (theQD6 != nullptr && theQD6->GetSynchronizer() == 7) ref = 7;
    chase = ref == 1   ? "SMPTE"
            : ref == 2 ? "MTC"
            : ref == 3 ? "Biphase"
            : ref == 7 ? "MRVLink"
                       : "Internal";
  }
  st.chaseRef->Text(chase, 1, true);
}

// The status panel's fields of the project: varispeed, rolls, undo, start.
void ViVarovi::UpdateStatusSong(::Song* song, ::Prefs* prefs) {
  // The caller has to pass a project that exists, but the preferences may be null, in which case
  // varispeed is shown in percent with two decimals.
  st.preRollOn->OnFlag(song->PreRollFlag());
  bool const cents = prefs != nullptr && prefs->VariSpeedUnits() == 1;
  int const decimals = cents ? 0 : 2;
  // The unit's label is a picture: cents from page 1, percent the skin's.
  Rect unit(large != 0 ? 960 : 736, 80, 64, 14);
  // The label is repainted only when the unit changes. Clipping is reset first so that limits left
  // by earlier drawing cannot cut it off.
  if (cents != centsShown) {
    direct->ResetClipRect();
    if (cents)
      direct->UpdateCents(&unit);
    else
      direct->UpdateMainScreen(&unit);
    centsShown = cents;
  }
  // Decimal only stores the count and draws nothing. The field is therefore drawn here, as Value
  // below may receive an unchanged factor.
  if (decimals != st.varispeed->Decimal()) {
    st.varispeed->Decimal(decimals);
    st.varispeed->Draw(true, false);
  }
  // While the chase nudges the clock the number is the nudged rate.
  int factor = song->VariSpeedFactor();
  // The nudged rate replaces the project's factor only while every one of these conditions holds.
  // The value 8 of the lock bits is the same state that colours a mismatched rate in
  // UpdateStatusRates.
  if (Lamp(68) != 0 && theController != nullptr && (theController->SyncLockFlag() & 0xC) == 8 &&
      prefs != nullptr && prefs->RechaseFlag() == 2 && theSynchronizer != nullptr)
    factor = theController->FreqToFactor(static_cast<unsigned long>(theSynchronizer->NudgeFreq()));
  st.varispeed->Value(factor);
  st.preRoll->Value(song->PreRoll());
  st.postRoll->Value(song->PostRoll());
  // With no undo slots both fields are left alone, and DrawStatus skips them by the same test.
  if (song->UndoDimension() != 0) {
    int const L = song->UndoLevel();
    static char const* const kOps[14] = {"None",   "Record", "Cut",       "Copy",  "Paste",
                                         "Move",   "Erase",  "Loop",      "Slide", "Reverse",
                                         "Import", "Insert", "Gain/Fade", "Pitch"};
    int const op = song->UndoOperation(L);
    // With more than one slot, a set flag on the current level hides its operation and shows
    // "None". With a single slot the flag is ignored and the operation is named regardless.
    char const* text = song->UndoDimension() > 1 && song->UndoFlag(L) != 0
                           ? "None"
                           : (op >= 0 && op <= 13 ? kOps[op] : "None");
    st.undo->Text(text, 1, true);
    // A slot counts when it holds an operation and its flag is clear. Operations 1, 2, 0, 4 with
    // flags 0, 1, 0, 0 give 2: the second slot is flagged and the third is empty.
    int levels = 0;
    for (int j = 0; j < song->UndoDimension(); ++j)
      if (song->UndoOperation(j) != 0 && song->UndoFlag(j) == 0) ++levels;
    st.undoLevels->Value(levels);
  }
  st.startTime->CurSample(song->StartTime());
}

// Gives the text of the link field for the present moment; the solo texts alternate with the role
// as Flash changes. The result points at constant text, so the caller must not free it.
char const* ViVarovi::LinkText() const {
  static char const* const kRole[8] = {"Master",    "Slave ID1", "Slave ID2", "Slave ID3",
                                       "Slave ID4", "Slave ID5", "Slave ID6", "Slave ID7"};
  static char const* const kSoloing[8] = {"Soloing Mstr", "Soloing ID1", "Soloing ID2",
                                          "Soloing ID3",  "Soloing ID4", "Soloing ID5",
                                          "Soloing ID6",  "Soloing ID7"};
  static char const* const kOff[8] = {"MstrDisabled", "ID1 Disabled", "ID2 Disabled",
                                      "ID3 Disabled", "ID4 Disabled", "ID5 Disabled",
                                      "ID6 Disabled", "ID7 Disabled"};
  ::Prefs* prefs = CurPrefs();
  MorvuLink const* link = theMorvuLink;
  if (link == nullptr) return "Disabled";
  // While the link is on, the unit's actual ID replaces this one from the preferences, which then
  // serves only for the "Disabled" texts.
  int id = prefs != nullptr ? prefs->MorvuLinkID() : 0;
  int const units = link->NumUnits();
  if (theController != nullptr && theController->MorvuLinkFlag() != 0) {
    id = link->UnitID();
    // The bound on units is inclusive because ID 0 is the master: with 3 units, IDs 0 to 3 pass.
    // The test against 8 keeps the index inside the tables.
    if (id >= 0 && id <= units && id < 8) {
      // Being soloed comes before the master's report of who is soloing. A master with unit 3
      // soloed alternates between "Soloing ID3" and "Master".
      if (Flash() != 0 && link->IsSoloed()) return "Soloed";
      if (Flash() != 0 && link->IsMaster() && link->IsUnsoloed()) {
        int const solo = link->SoloID();
        if (solo >= 0 && solo < 8) return kSoloing[solo];
      }
      return kRole[id];
    }
    return "Disabled";
  }
  if (id >= 0 && id <= units && id < 8) return kOff[id];
  return "Disabled";
}

// Repaints the whole panel from the values the items already hold, then lets UpdateStatus bring
// them up to date. If that pass stops early at its lock test, the last known values are still on
// screen.
void ViVarovi::DrawStatus() {
  direct->ResetClipRect();
  // The background has to come first, since restoring it wipes whatever stood in these areas.
  for (Rect* r : {&syncBox, &transportBox, &editBox, &marksBox, &strip})
    direct->UpdateMainScreen(r);
  for (StatusItem* i : std::initializer_list<StatusItem*>{
           st.sampleRate, st.wordLength, st.timecodeRate, st.incomingRate, st.extSync,
           st.syncSource, st.chase, st.chaseRef, st.varispeedLamp, st.varispeed, st.cycle,
           st.autoInput, st.autoPunch, st.autoPlay, st.preRollOn, st.preRoll, st.postRoll,
           st.xfade})
    i->Draw(true, false);
  ::Song* song = CurSong();
  if (song != nullptr && song->UndoDimension() != 0) {
    st.undo->Draw(true, false);
    st.undoLevels->Draw(true, false);
  }
  for (StatusItem* i :
       std::initializer_list<StatusItem*>{st.markIn, st.markRef, st.markOut, st.range, st.link,
                                          st.digitalIn, st.startTime, st.counterMode})
    i->Draw(true, false);
  // The panels are painted or erased here whatever perfShown says, because the background has just
  // been restored. Setting perfShown to match stops UpdateStatus from doing the work again at the
  // end.
  if (MORVU_grafixPerfFlag != 0) {
    UpdateGfxPerfPanels(1);
    perfShown = true;
  } else {
    EraseGfxPerfPanels();
    perfShown = false;
  }
  DrawDiskConfig();
  direct->PenColor(0);
  direct->BackColor(255);
  int const first = FirstRow(), lh = laneHeight[VertZoom()];
  for (int r = first; r < first + ShownRows() && r < numberingCount; ++r) {
    DrawRoutes(r, first, lh);
  }
  RedrawCounters();
  taskBoxDrawn = false;
  taskLines[2][0] = taskLines[3][0] = '\0';
  UpdateStatus();
}

// Needed when the way positions are written has changed but the positions have not.
// CreateStatusItems must have run before, as the pointers are used untested.
void ViVarovi::RedrawCounters() {
  for (StatusSMPTE* s : {st.syncOffset, st.startTime, st.markIn, st.markOut, st.markRef, st.range})
    s->Redraw();
}

// Shows the recording room left in one group. A null field means that this disk configuration has
// no such group, so the caller can run through all three.
void ViVarovi::GroupMinutes(StatusNumber* field, int group) {
  if (field == nullptr) return;
  int colour = 4;
  unsigned long k = 0;
  if (theQD6 != nullptr && theController != nullptr) {
    long v = theQD6->RecKsamples(group, theController->ArmMask());
    // A result of -1 for the armed tracks makes it ask again for the first track alone, shown in
    // the steady colour 4. Any other result is for the armed tracks and blinks between 175 and
    // 255. Negative values end up as zero.
    if (v == -1) {
      LogicalMask first;
      first.SetTrack(0);
      v = theQD6->RecKsamples(group, theController->Logical2PhysicalMask(first));
    } else {
      colour = Flash() != 0 ? 175 : 255;
    }
    k = v > 0 ? static_cast<unsigned long>(v) : 0;
  }
  // Samples2Units wants a text buffer, but only the number it returns is used here.
  char text[SampleCounter::kTextSize] = {};
  SampleCounter* C = CurCounter();
  int const value = C != nullptr ? C->Samples2Units(k, text) : 0;
  // The colour is stored before Value so that a redraw uses it. When only the colour differs, as
  // on each blink, Value would see no change, so the field is drawn directly. A new field starts
  // at -1, so a first value of 0 still counts as a change.
  if (field->Value() != value) {
    field->Fgd(colour);
    field->Value(value);
  } else if (field->Fgd() != colour) {
    field->Fgd(colour);
    field->Draw(true, false);
  }
}

void ViVarovi::UpdateDiskConfig() {
  for (int g = 0; g < 3; ++g) GroupMinutes(disk.group[g], g);
  char text[64] = "Internal";
  switch (diskConfig) {
    case 1: std::snprintf(text, sizeof text, "External"); break;
    case 2: std::snprintf(text, sizeof text, "Int + Ext"); break;
    case 3: std::snprintf(text, sizeof text, "Ridaz-8"); break;
    case 6: std::snprintf(text, sizeof text, "MORVU 48"); break;
    case 4:
    case 5: {
      int a = 0, b = 0, size = 0;
      if (theController != nullptr)
        theController->DiskConfigInfo(&a, &b, &size, diskConfig == 4 ? 0 : 1);
      // Sizes under 1024 give k = 0 and leave the size out. A space goes before the number except
      // above 99 in the "Custom" and "Span" texts: size 131072 with a = -1 reads "Span128k:ALL",
      // while 65536 with a = 1 and b = 2 reads "Dual 64k:1/2".
      int const k = size / 1024;
      char sz[24] = "";
      if (k != 0)
        std::snprintf(sz, sizeof sz, "%s%dk",
                      (diskConfig == 4 ? a < 0 && k > 99 : k > 99) ? "" : " ", k);
      if (diskConfig == 5)
        std::snprintf(text, sizeof text, "Custom%s", sz);
      else if (a < 0)
        std::snprintf(text, sizeof text, "Span%s:ALL", sz);
      else if (b >= 0)
        std::snprintf(text, sizeof text, "Dual%s:%d/%d", sz, a, b);
      else
        std::snprintf(text, sizeof text, "Single%s: %d", sz, a);
      break;
    }
    default: break;
  }
  // The later texts replace the earlier ones, so the order sets their priority. "None" and
  // "Stress" show only in one phase of the blink and give way to the text beneath in the other;
  // they cannot compete, as one needs an unmounted engine and the other a mounted one.
  if (QD6_FakeFlag != 0) std::snprintf(text, sizeof text, "HW Init Failed");
  if ((theQD6 == nullptr || theQD6->MountedFlag() == 0) && Flash() != 0)
    std::snprintf(text, sizeof text, "None");
  if (theQD6 != nullptr && theQD6->MountedFlag() != 0 && MORVU_stressFlag != 0 && Flash() != 0)
    std::snprintf(text, sizeof text, "Stress");
  if (disk.text != nullptr) disk.text->Text(text, 1, true);
}

void ViVarovi::DrawDiskConfig() {
  for (StatusNumber* g : disk.group)
    if (g != nullptr) g->Draw(true, false);
  if (disk.tach != nullptr) disk.tach->Draw(true, false);
  if (disk.text != nullptr) disk.text->Draw(true, false);
}

// ---- digital I/O and routing ----

void ViVarovi::UpdateDigital() {
  TriedSongLock songLock;
  if (Owes(songLock, kOweDigital)) return;
  ::Song* song = CurSong();
  ::Prefs* prefs = CurPrefs();
  int const format = prefs != nullptr ? prefs->DigitalFormat() : 0;
  // The low bit only picks between the two names of format 2, so it is masked off before the
  // format is compared: 3 gives f = 2 and "S/PDIF", 2 gives "AES 2".
  int const f = format & ~1;
  char const* name = " None";
  switch (f) {
    case 2: name = (format & 1) != 0 ? "S/PDIF" : "AES 2"; break;
    case 4: name = "ADAT"; break;
    case 8: name = " TDIF"; break;
    case 16: name = "AES M"; break;
    case 32: name = " MADI"; break;
    default: break;
  }
  int const sdq = theController != nullptr ? theController->SDQFactor() : 1;
  // The leading space is dropped to make room for the suffix: format 4 reads " ADAT" at factor 1
  // and "ADAT:D" at factor 2.
  char const* prefix = sdq == 2 || sdq == 4 ? "" : " ";
  char const* suffix = sdq == 2 ? ":D" : sdq == 4 ? ":Q" : "";
  char text[24];
  std::snprintf(text, sizeof text, "%s%s%s", prefix, name, suffix);
  st.digitalIn->Fgd(f != 0 ? 39 : 4);
  st.digitalIn->Text(text, 1, true);
  if (song != nullptr) {
    for (int i = 0; i < rowsOfLayout && i < BaseChannelMask::kTracks; ++i) {
      // The loop runs over rows of the layout, but the labels are kept by track. RowTrack may give
      // a track outside the range or one whose label was not built, and such rows are skipped.
      int const t = RowTrack(i);
      if (t < 0 || t >= BaseChannelMask::kTracks || inRoute[t] == nullptr) continue;
      int const n = song->InputRouting(t);
      char input[16];
      int colour = 4;
      if (f == 2 && song->DigitalInLeft() == t) {
        std::snprintf(input, sizeof input, "L");
        colour = 39;
      } else if (f == 2 && song->DigitalInRight() == t) {
        std::snprintf(input, sizeof input, "R");
        colour = 39;
      } else {
        // Inputs are stored from 0 and shown from 1, so routing 4 reads "5". The clamp keeps the
        // text to three characters. Colour 39 marks a digital input, and the preference is looked
        // up by input n, not by track t.
        std::snprintf(input, sizeof input, "%d", std::clamp(n + 1, -99, 99));
        if ((f == 4 || f == 8 || f == 16 || f == 32) &&
            (song->DigitalInAllTracksFlag() != 0 || song->DigitalInTracksPref().Track(n) != 0))
          colour = 39;
      }
      bool const onScreen = IsTrackOnScreen(t) != 0;
      // This has to be read before Fgd overwrites the old colour. It is passed on to force a
      // redraw when the number stays the same but its colour does not.
      bool const colourChanged = inRoute[t]->Fgd() != colour;
      inRoute[t]->Fgd(colour);
      inRoute[t]->Text(input, onScreen ? 1 : 0, colourChanged);
      char output[24] = "";
      if (song->DigitalOutLeft() == t)
        std::snprintf(output, sizeof output, "L");
      else if (song->DigitalOutRight() == t)
        std::snprintf(output, sizeof output, "R");
      // Only the first output is named, and ">" says that there are more. A track that is the left
      // digital output and feeds outputs 2 and 6, counted from 0, reads "L3>".
      int firstOut = -1, outs = 0;
      for (int j = 0; j < 24; ++j)
        if (song->OutputRouting(j) == t) {
          if (firstOut < 0) firstOut = j;
          ++outs;
        }
      if (firstOut >= 0) {
        size_t const len = std::strlen(output);
        std::snprintf(output + len, sizeof output - len, "%d%s", firstOut + 1, outs > 1 ? ">" : "");
      }
      outRoute[t]->Text(output, onScreen ? 1 : 0, false);
    }
  }
  if (displayMode == 2 && song != nullptr) {
    int const first = FirstRow(), lh = laneHeight[VertZoom()];
    for (int r = first; r < first + ShownRows() && r < rowsOfLayout; ++r) {
      int const y0 = (r - first) * lh;
      int const t = RowTrack(r);
      direct->ResetClipRect();
      direct->HorzLine(0, y0 + lh, blockPort.Width(), 0);
      direct->MoveTo(0, y0 + lh - 1 - 10);
      bool firstNumber = true;
      for (int m = first; m < first + ShownRows() && m < 24; ++m)
        if (song->OutputRouting(m) == t) {
          direct->GFXPrintf(firstNumber ? "%d" : ",%d", m + 1);
          // The pen is moved by hand at 7 pixels a character, counting the comma from the second
          // number on. Outputs 3 and 12 take 7 + 21 = 28 pixels, so the rectangle that covers the
          // rest of the row begins at x 29.
          direct->MoveRel(firstNumber ? 7 * (m + 1 > 9 ? 2 : 1) : 7 * (m + 1 > 9 ? 3 : 2), 0);
          firstNumber = false;
        }
      int px = 0, py = 0;
      direct->QueryPosn(&px, &py);
      direct->DrawRect(px + 1, y0 + 1, blockPort.Width(), y0 + lh - 1, 47);
    }
  }
  songLock.Release();
}

// Acts only on a real change, so repeated calls with the same value draw nothing. On leaving,
// displayMode must be cleared before DrawStatus, because that reaches UpdateDigital, which would
// paint the routing rows again while the mode is still 2.
void ViVarovi::DoDigitalFlag(int on) {
  if (on != 0 && displayMode != 2) {
    displayMode = 2;
    direct->ResetClipRect();
    direct->UpdateMainScreen(&screenRect);
    DrawDigital();
  } else if (on == 0 && displayMode == 2) {
    displayMode = 0;
    DrawTracks();
    DrawStatus();
  }
}
