// The two-digit number screens' fields and selection.
#include "dialog/disk/TwoDigitDialog.h"

#include <cstdio>

#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"

void TwoDigitDialog::AddNumber(char const* title, char const* line1, int column, long value,
                               long minimum, long maximum) {
  AddField(new StaticField(0, 0, 0, title));
  AddField(new StaticField(1, 0, 1, line1));
  field = new NumericField(2, column, 1, 2, value, minimum, maximum, 2, 0);
  AddField(field);
}

// Until AddNumber has run there is no field, and the caller's own default is returned.
long TwoDigitDialog::Number(long otherwise) const {
  return field != nullptr ? field->Value() : otherwise;
}

char* TwoDigitDialog::Selection() {
  // Zero-padded, so 5 is kept as "05". The buffer belongs to the dialog, so the pointer outlives
  // this call.
  std::snprintf(text, sizeof text, "%02ld", Number(0));
  return text;
}
