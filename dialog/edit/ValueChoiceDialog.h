// A field screen of the edit family whose choice is one value field: its
// selection is the chosen option's text, kept until the next one or the
// screen's end.
#pragma once

#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/FieldDialog.h"

class ValueField;

class ValueChoiceDialog : public FieldDialog {
 public:
  using FieldDialog::FieldDialog;
  ~ValueChoiceDialog() override { delete[] selection; }
  char* Selection() override { return M_ValueSelection(value, &selection); }

 protected:
  // The screen's AddFields() sets it.
  ValueField* value = nullptr;

 private:
  char* selection = nullptr;
};
