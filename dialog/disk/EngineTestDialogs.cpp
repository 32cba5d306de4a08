// The engine's test switches (disk stress test, seamless tracks), the input level of one track.
#include "dialog/disk/EngineTestDialogs.h"

#include <cmath>
#include <cstdio>

#include "MorvuSwitches.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr unsigned kFirstEdit = 331;
constexpr double kFullScale = 8388607.0;
constexpr double kBelowRange = -999.99;

char const M_formats[] = "&DEC &HEX &dBFS";
char const M_speeds[] = "&Default&SLOW&MEDIUM&FAST&EXTRAFAST";

int LogicalTracks() {
  int const n = theController != nullptr ? theController->NumLogicalTracks(0) : 24;
  return n > 0 ? n : 1;
}

}  // namespace

// ---- STRESS TEST MODE and SEAMLESS TRACKS -------------------------------------------------

int StressTestDialog::InitialValue() { return MORVU_stressFlag != 0 ? 1 : 0; }

int StressTestDialog::Accept() {
  if (theController != nullptr) {
    BlinkOpBlock busy(this);
    theController->StressTest(Value());
  }
  return Complete();
}

void SeamlessTracksDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SEAMLESS TRACKS:"));
  AddField(new StaticField(0, 0, 1, "    xx TRACKS"));
  int const stored = MORVU_seemlessTracks;
  long const shown = stored >= 0 && stored <= 24 ? stored : 24;
  tracks = new NumericField(1, 4, 1, 2, shown, 0, 24, 2, 0);
  AddField(tracks);
}

int SeamlessTracksDialog::Accept() {
  int const value = tracks != nullptr ? static_cast<int>(tracks->Value()) : MORVU_seemlessTracks;
  if (value != MORVU_seemlessTracks && theController != nullptr) {
    BlinkOpBlock busy(this);
    theController->SeamlessTracks(value);
  }
  return Complete();
}

char* SeamlessTracksDialog::Selection() {
  return tracks != nullptr ? tracks->Selection() : nullptr;
}

// ---- SHOW AUDIO LEVEL --------------------------------------------------------------------

long AudioInMeasureDialog::PeakValue(int track) {
  if (track < 1 || track > kTracks) return 0;
  uint32_t const word = static_cast<uint32_t>(QD6_PeakLevel[track - 1].load());
  return static_cast<long>((word >> 8) & 0x7FFFFE);
}

void AudioInMeasureDialog::Reading(long value, int shownAs, char* out, int size) {
  auto const n = static_cast<size_t>(size);
  switch (shownAs) {
    case kDecimal: std::snprintf(out, n, "  %08ld ", value); break;
    case kHex: std::snprintf(out, n, "  %06lxH  ", value); break;
    default: {
      double const db = value == 0 ? kBelowRange : 20.0 * std::log10(value / kFullScale);
      if (db == kBelowRange)
        std::snprintf(out, n, " BelowRange");
      else
        std::snprintf(out, n, " %+08.3f  ", db);
      break;
    }
  }
}

void AudioInMeasureDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "TRACK: xx   xxxx"));
  AddField(new StaticField(0, 0, 1, "PEAK:  xxxxx    "));
  trackField = new NumericField(1, 7, 0, 2, 1, 1, LogicalTracks(), 2, 0);
  trackField->FuncPtr(static_cast<FieldCallback>(&AudioInMeasureDialog::MeasureTrack));
  AddField(trackField);
  formatField = new ValueField(2, 12, 0, 4, M_formats, kDBFS, 1);
  formatField->FuncPtr(static_cast<FieldCallback>(&AudioInMeasureDialog::DisplayFormat));
  AddField(formatField);
}

void AudioInMeasureDialog::Initialize() {
  FieldDialog::Initialize();
  UpdateMask(4, 0);
  for (unsigned t = 1; t <= kTracks; t++) {
    Light(t, 0);
    Light(kFirstEdit + t, 0);
  }
  MeasureTrack(trackField != nullptr ? static_cast<int>(trackField->Value()) : 1);
}

void AudioInMeasureDialog::MeasureTrack(int track) {
  if (litTrack != track && litTrack >= 1 && litTrack <= kTracks) {
    Light(static_cast<unsigned>(litTrack), 0);
    Light(kFirstEdit + static_cast<unsigned>(litTrack), 0);
  }
  if (track >= 1 && track <= kTracks) {
    Light(static_cast<unsigned>(track), 1);
    Light(kFirstEdit + static_cast<unsigned>(track), 1);
  }
  litTrack = track;
  char text[24];
  Reading(PeakValue(track), format, text, sizeof text);
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(5, 1, text, 1);
}

void AudioInMeasureDialog::DisplayFormat(int f) {
  format = f;
  MeasureTrack(trackField != nullptr ? static_cast<int>(trackField->Value()) : litTrack);
}

int AudioInMeasureDialog::Tick() {
  MeasureTrack(trackField != nullptr ? static_cast<int>(trackField->Value()) : litTrack);
  return FieldDialog::Tick();
}

int AudioInMeasureDialog::ButtonPress(unsigned code) {
  if (!Buttons::IsTrack(code)) return FieldDialog::ButtonPress(code);
  int const index = static_cast<int>(code) - 1;
  bool const valid = theController != nullptr &&
                     theController->ValidAudioTracks().Track(index) != 0 && index < LogicalTracks();
  if (valid && trackField != nullptr) trackField->SetValue(static_cast<long>(code));
  return Continue();
}

// ---- SET BIPHASE LOOP --------------------------------------------------------------------

void BiphaseLoopDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SET BIPHASE LOOP"));
  AddField(new StaticField(0, 0, 1, "SPEED:"));
  AddField(new ValueField(1, 7, 1, 9, M_speeds, 1, 1));
}
