// The bit resolution screen's common part: 16 or 24-bit PCM, stored by the
// setting that builds on it.
#include "dialog/frame/AudioFormatDialog.h"

#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"

char* M_ValueSelection(ValueField const* field, char** kept) {
  delete[] * kept;
  *kept = field != nullptr ? field->Selection() : nullptr;
  return *kept;
}

ValueChoiceDialog::~ValueChoiceDialog() { delete[] selection; }

char* ValueChoiceDialog::Selection() { return M_ValueSelection(choice, &selection); }

void AudioFormatDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, title));
  choice = new ValueField(1, 3, 1, 10, "&16-BIT PCM&24-BIT PCM", AudioFormat() == 2 ? 1 : 0, 1);
  AddField(choice);
}

int AudioFormatDialog::Accept() {
  AudioFormat(choice->Value() == 1 ? 2 : 0);
  return FieldDialog::Accept();
}
