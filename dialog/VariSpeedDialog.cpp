#include "dialog/VariSpeedDialog.h"

#include "control/inc/Controller.h"
#include "dialog/BusyIndicators.h"
#include "dialog/NumericField.h"
#include "model/Prefs.h"
#include "model/Song.h"

void VariSpeedDialog::SetFactor(int factor, int force) {
  Controller* c = theController;
  if (live == 0 || c == nullptr) return;
  BlinkOpBlock blink(this);
  c->VariSpeedFactor(factor);
  ::Song* song = c->Song();
  if (force != 0 || (song != nullptr && song->VariSpeedFlag() == 0)) c->VariSpeedFlag(1);
}

void VariSpeedDialog::SetUnits(int units) {
  Controller* c = theController;
  Prefs* prefs = c != nullptr ? c->Prefs() : nullptr;
  if (prefs == nullptr || prefs->VariSpeedUnits() == units) return;
  auto* factor = dynamic_cast<NumericField*>(Field(kFactorField));
  // The speed stays; only the number that names it changes.
  unsigned long const freq =
      factor != nullptr ? c->FactorToFreq(static_cast<int>(factor->Value())) : 0;
  prefs->VariSpeedUnits(units);
  if (factor == nullptr) return;
  int const converted = units == 1 ? c->FreqToCents(freq) : c->FreqToPercent(freq);
  factor->Value(converted);
  SetFactor(converted, 0);
  Refresh();
}

void VariSpeedUnitsField::SetValue(int v) {
  ValueField::SetValue(v);
  if (auto* screen = dynamic_cast<VariSpeedDialog*>(Owner())) screen->SetUnits(Value());
}
