// Service screens that read or write one hardware register and show the
// value: the clock chip, the sync processor card and its MADI part, the DSP
// board's memories, and the port and CMOS screens that touch nothing. Each
// family opens on the register, value and space it used last.
#pragma once

#include "dialog/frame/FieldDialog.h"

class NumericField;
class ValueField;

// A field dialog of static rows with hexadecimal fields over them.
class RegisterDialog : public FieldDialog {
 public:
  explicit RegisterDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  // Every family's last register, value and space back to 0, as at start.
  static void ForgetLast();

 protected:
  NumericField* Hex(int id, int column, int row, int width, long value, long maximum);
  // A byte register's screen: row0 holds the register's three digits from
  // `column`; an OUT screen also takes the value's two on row 1, one
  // column on.
  void ByteFields(char const* row0, char const* row1, int column, long reg);
  void ByteFields(char const* row0, char const* row1, int column, long reg, long value);
  long ValueOf(int id) const;
  // Writes "%0*lxH" of the value at the place.
  void Show(int column, int row, int digits, unsigned long value) const;
};

#define MORVU_REGISTER_DIALOG(Name)                             \
  class Name : public RegisterDialog {                          \
   public:                                                      \
    explicit Name(int popLevels) : RegisterDialog(popLevels) {} \
    void AddFields() override;                                  \
    int Accept() override;                                      \
  };

MORVU_REGISTER_DIALOG(InPortDialog)
MORVU_REGISTER_DIALOG(OutPortDialog)
MORVU_REGISTER_DIALOG(InCMOSDialog)
MORVU_REGISTER_DIALOG(OutCMOSDialog)
MORVU_REGISTER_DIALOG(InHC11Dialog)
MORVU_REGISTER_DIALOG(OutHC11Dialog)
MORVU_REGISTER_DIALOG(ReadHN5Dialog)
MORVU_REGISTER_DIALOG(WriteHN5Dialog)
MORVU_REGISTER_DIALOG(ReadVelmorettaDialog)
MORVU_REGISTER_DIALOG(WriteVelmorettaDialog)

#undef MORVU_REGISTER_DIALOG
