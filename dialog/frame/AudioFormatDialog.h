// The bit resolution screen that the project's, the default and the import's
// settings build on; and the kept copy of a value field's choice a screen
// answers Selection with.
#pragma once

#include "dialog/frame/FieldDialog.h"

class ValueField;

// A value field's current name for Selection: a copy kept in *kept (the
// one before it freed), which the dialog frees at its end.
char* M_ValueSelection(ValueField const* field, char** kept);

class AudioFormatDialog : public FieldDialog {
 public:
  AudioFormatDialog(char const* title, int popLevels)
      : FieldDialog(popLevels, 0, 0), title(title) {}
  ~AudioFormatDialog() override;
  char* Selection() override;
  int Accept() override;
  void AddFields() override;
  virtual int AudioFormat() const = 0;
  virtual void AudioFormat(int code) = 0;

 private:
  char const* title;
  ValueField* value = nullptr;
  char* selection = nullptr;
};
