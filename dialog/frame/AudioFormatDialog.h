// The bit resolution screen that the project's, the default and the import's
// settings build on; and the kept copy of a value field's choice a screen
// answers Selection with.
#pragma once

#include "dialog/frame/FieldDialog.h"

class ValueField;

// A value field's current name for Selection: a copy kept in *kept (the
// one before it freed), which the dialog frees at its end.
char* M_ValueSelection(ValueField const* field, char** kept);

// A field screen that answers Selection with the name its choice field
// shows (the field its AddFields makes).
class ValueChoiceDialog : public FieldDialog {
 public:
  using FieldDialog::FieldDialog;
  ~ValueChoiceDialog() override;
  char* Selection() override;

 protected:
  ValueField* choice = nullptr;

 private:
  char* selection = nullptr;
};

class AudioFormatDialog : public ValueChoiceDialog {
 public:
  AudioFormatDialog(char const* title, int popLevels)
      : ValueChoiceDialog(popLevels, 0, 0), title(title) {}
  int Accept() override;
  void AddFields() override;
  virtual int AudioFormat() const = 0;
  virtual void AudioFormat(int code) = 0;

 private:
  char const* title;
};
