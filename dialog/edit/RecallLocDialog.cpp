// The locate screens that name one point: its time on line 0 and, on line 1, the label.
#include "dialog/edit/RecallLocDialog.h"

#include <algorithm>

#include "Drivers/audio/Audio.h"
#include "control/inc/Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/LocateIDField.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "engine/QD6.h"
#include "engine/WaveFormCache.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

SampleNumber FirstValid() {
  return theQD6 != nullptr ? theQD6->FirstValidSample() : SampleNumber::ZeroBias();
}
SampleNumber LastValid() {
  return theQD6 != nullptr ? theQD6->LastValidSample() : SampleNumber::ZeroBias();
}

::RegionList* Track(int track) { return theQD6 != nullptr ? theQD6->RegionList(track) : nullptr; }

// The overview byte that covers a position: 0 is silence, a missing byte
// (no overview there) counts as sound.
bool SoundsAt(int track, SampleNumber at) {
  long long const index = WaveFormCache::SampleToIndex(at.Unbias().Sample(), 1);
  unsigned char const* level = index < 0 || index > 0x7FFFFFFF
                                   ? nullptr
                                   : waveFormCache.TrackWaveData(track, static_cast<int>(index));
  return level == nullptr || *level != 0;
}

// The samples that one overview byte stands for.
long long FirstOf(long long index) { return index * 512 - 256; }
long long LastOf(long long index) { return index * 512 + 255; }
long long IndexOf(SampleNumber at) { return WaveFormCache::SampleToIndex(at.Unbias().Sample(), 1); }

// The first position in [from, to] (searching forward) or the last
// (backward) where the track sounds (sound set) or is silent; invalid
// when there is none.
SampleNumber Find(int track, SampleNumber from, SampleNumber to, bool forward, bool sound) {
  if (from.Sample() > to.Sample()) return SampleNumber::Invalid();
  long long const first = IndexOf(from);
  long long const last = IndexOf(to);
  long long const bias = SampleNumber::ZeroBias().Sample();
  for (long long i = forward ? first : last; forward ? i <= last : i >= first;
       i += forward ? 1 : -1) {
    long long const at = forward ? std::max(from.Sample(), FirstOf(i) + bias)
                                 : std::min(to.Sample(), LastOf(i) + bias);
    if (SoundsAt(track, SampleNumber(at)) == sound) return SampleNumber(at);
  }
  return SampleNumber::Invalid();
}

Region* RegionAt(int track, SampleNumber at) {
  ::RegionList* list = Track(track);
  return list != nullptr ? list->FindRegion(at) : nullptr;
}

}  // namespace

// ---- LocatePointDialog ---------------------------------------------------------

LocatePointDialog::LocatePointDialog(char letter, char const* label, int popLevels,
                                     unsigned cancelCode1, unsigned cancelCode2)
    : FieldDialog(popLevels, cancelCode1, cancelCode2), letter(letter), label(label) {}

void LocatePointDialog::AddFields() {
  AddField(new StaticField(0, 0, 1, "LOC:"));
  idField = new LocateIDField(1, 4, 1, 3, 1);
  idField->FuncPtr(static_cast<FieldCallback>(&LocatePointDialog::SetLocID));
  AddField(idField);
  nameField = new TextField(2, 7, 1, 9, "");
  AddField(nameField);
}

void LocatePointDialog::Initialize() {
  FieldDialog::Initialize();
  SetLocID(idField != nullptr ? idField->PointID() : 0);
}

void LocatePointDialog::SetLocID(int id) {
  ::Song* song = CurrentSong();
  if (song == nullptr || idField == nullptr || nameField == nullptr) return;
  LocatePoint const* point = song->Point(id);
  nameField->Text(point != nullptr ? point->Name() : "UNDEFINED");
  SampleNumber const time = point != nullptr ? point->SongOffset() : song->StartTime();
  nameField->X(idField->X() + idField->IDWidth() + 1);
  theController->ShowSMPTE(time);
  if (theDisplay != nullptr) {
    theDisplay->Lcd()->WriteString(0, 1, "                ", 1);
    char head[8];
    std::snprintf(head, sizeof head, "%.3s", Label());
    theDisplay->Lcd()->WriteString(0, 1, head, 1);
    theDisplay->Lcd()->WriteChar(3, 1, ':', 1);
  }
  idField->Show();
  nameField->Show();
}

int LocatePointDialog::ButtonPress(unsigned code) {
  if (code == Buttons::RIGHT) return Continue();
  return FieldDialog::ButtonPress(code);
}

void M_BlinkLetter(int32_t* countdown, int32_t* phase, char letter) {
  if (--*countdown >= 0) return;
  *countdown = 4;
  *phase ^= 1;
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteChar(15, 0, *phase != 0 ? letter : ' ', 1);
}

int LocatePointDialog::Tick() {
  M_BlinkLetter(&blinkCountdown, &blinkPhase, letter);
  return FieldDialog::Tick();
}

// ---- RecallLocDialog -----------------------------------------------------------

RecallLocDialog::RecallLocDialog(int locate, char const* label, int popLevels)
    : LocatePointDialog('R', label, popLevels, kRecallLocKey, 0), locate(locate) {}

void RecallLocDialog::Initialize() {
  LocatePointDialog::Initialize();
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(kRecallLocKey, 1);
}

void RecallLocDialog::Finish() {
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(kRecallLocKey, 0);
  LocatePointDialog::Finish();
}

int RecallLocDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::REWIND:
    case Buttons::REWIND_FP: Cue(SearchBackwards()); return Complete();
    case Buttons::FASTFWD:
    case Buttons::FASTFWD_FP: Cue(SearchForwards()); return Complete();
    case kAutoPlayKey:
      if (theController->Prefs() != nullptr)
        theController->AutoPlayFlag(theController->Prefs()->AutoPlayFlag() == 0 ? 1 : 0);
      return Continue();
    case Buttons::MINUS:
    case Buttons::PLUS: {
      ::Song* song = CurrentSong();
      LocateIDField* field = IDField();
      if (song == nullptr || field == nullptr) return Continue();
      SampleNumber const now = theController->CurSample();
      int const nearest = song->NearestIndex(now);
      field->SetIndex(nearest);
      if (code == Buttons::PLUS) {
        field->ButtonPress(Buttons::UP);
      } else if (LocatePoint const* point = song->SortedPoint(nearest);
                 point != nullptr && point->SongOffset() == now) {
        field->ButtonPress(Buttons::DOWN);
      }
      return Accept();
    }
    default: return LocatePointDialog::ButtonPress(code);
  }
}

int RecallLocDialog::Accept() {
  RestoreContext();
  ::Song* song = CurrentSong();
  int const id = IDField() != nullptr ? IDField()->PointID() : 0;
  LocatePoint* point = song != nullptr && id != 0 ? song->Point(id) : nullptr;
  if (point != nullptr) {
    theController->LastLocateID(id);
    theController->ShowDisplay(point, Label());
    Cue(point->SongOffset());
    return LocatePointDialog::Accept();
  }
  theController->ShowDisplay(id, "UNDEFINED", Label());
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(kRecallLocKey, 0);
  theDialogManager->PushDialog(new TimeoutDialog(PopLevels() + 1, 20));
  return Continue();
}

void RecallLocDialog::Cue(SampleNumber position) {
  BlinkOpBlock busy(this);
  if (locate != 0) position = theController->ApplyPreRoll(position);
  position.Max(FirstValid());
  position.Min(LastValid());
  theController->GotoSample(&position, locate);
}

bool RecallLocDialog::IsValidTrack(int track) const {
  if (theController->TrackSoloFlag() != 0) return theController->Solo(track) != 0;
  return waveFormCache.Active() && waveFormCache.TrackSize(track) > 0;
}

bool RecallLocDialog::IsAudible(SampleNumber at) const {
  for (int t = 0; t < kTracks; t++)
    if (IsValidTrack(t) && RegionAt(t, at) != nullptr && SoundsAt(t, at)) return true;
  return false;
}

SampleNumber RecallLocDialog::CueNextStart(SampleNumber p) const {
  SampleNumber result = LastValid();
  for (int t = 0; t < kTracks; t++) {
    ::RegionList* list = IsValidTrack(t) ? Track(t) : nullptr;
    if (list == nullptr) continue;
    ::RegionList::Position pos = list->GetHeadPosition();
    while (pos != nullptr) {
      Region const* r = list->GetNext(pos);
      if (r->EndSample().Sample() < p.Sample()) continue;
      SampleNumber const from = std::max(p.Sample(), r->StartSample().Sample());
      if (from > result.Sample()) break;
      SampleNumber const found = Find(t, from, r->EndSample(), true, true);
      if (!found.IsInvalid()) {
        result.Min(found);
        break;
      }
    }
  }
  return result;
}

SampleNumber RecallLocDialog::CueNextEnd(SampleNumber p) const {
  SampleNumber q = p;
  SampleNumber const last = LastValid();
  do {
    for (int t = 0; t < kTracks; t++) {
      if (!IsValidTrack(t)) continue;
      for (Region const* r = RegionAt(t, q); r != nullptr && SoundsAt(t, q); r = RegionAt(t, q)) {
        SampleNumber const silent = Find(t, q, r->EndSample(), true, false);
        if (!silent.IsInvalid()) {
          q.Max(silent);
          break;
        }
        q.Max(SampleNumber(r->EndSample().Sample() + 1));
      }
    }
  } while (IsAudible(q) && q.Sample() < last.Sample());
  return q == p ? last : q;
}

SampleNumber RecallLocDialog::CuePrevStart(SampleNumber p) const {
  SampleNumber q = p;
  SampleNumber const first = FirstValid();
  do {
    for (int t = 0; t < kTracks; t++) {
      if (!IsValidTrack(t)) continue;
      for (Region const* r = RegionAt(t, q); r != nullptr && SoundsAt(t, q); r = RegionAt(t, q)) {
        SampleNumber const silent = Find(t, r->StartSample(), q, false, false);
        if (!silent.IsInvalid()) {
          q.Min(silent);
          break;
        }
        q.Min(SampleNumber(r->StartSample().Sample() - 1));
      }
    }
  } while (IsAudible(q) && q.Sample() > first.Sample());
  if (q == p || q.Sample() < first.Sample()) return first;
  return SampleNumber(q.Sample() + 1);
}

SampleNumber RecallLocDialog::CuePrevEnd(SampleNumber p) const {
  SampleNumber result = FirstValid();
  bool found = false;
  for (int t = 0; t < kTracks; t++) {
    ::RegionList* list = IsValidTrack(t) ? Track(t) : nullptr;
    if (list == nullptr) continue;
    ::RegionList::Position pos = list->GetTailPosition();
    while (pos != nullptr) {
      Region const* r = list->GetPrev(pos);
      if (r->StartSample().Sample() > p.Sample()) continue;
      SampleNumber const to = std::min(p.Sample(), r->EndSample().Sample());
      if (found && to < result.Sample()) break;
      SampleNumber const at = Find(t, r->StartSample(), to, false, true);
      if (!at.IsInvalid()) {
        if (!found || at.Sample() > result.Sample()) result = at;
        found = true;
        break;
      }
    }
  }
  return found ? SampleNumber(result.Sample() + 1) : FirstValid();
}

SampleNumber RecallLocDialog::SearchForwards() const {
  SampleNumber const p = theController->CurSample();
  return IsAudible(p) ? CueNextEnd(p) : CueNextStart(p);
}

SampleNumber RecallLocDialog::SearchBackwards() const {
  SampleNumber p(theController->CurSample().Sample() - 1);
  if (theAudio != nullptr) p = theAudio->CueBoundary(p, 0);
  return IsAudible(p) ? CuePrevStart(p) : CuePrevEnd(p);
}
