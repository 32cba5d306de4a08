// Service screens that read or write one hardware register and show the value: the clock chip.
#include "dialog/disk/RegisterDialogs.h"

#include <cstdint>
#include <cstdio>

#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "rembus/Display.h"

namespace {

// Lets a service user enter a register address in hexadecimal and read or write it through the
// audio driver. AddFields lays the entry fields over static rows, preset from the remembered
// values; Accept fetches the fields by id, stores them back, makes the access, logs it and returns
// Continue, so the screen stays open for another try. The IN and OUT, or read and write, screens
// of a family share the same remembered values, so what one leaves behind the other opens with.
// The port and CMOS screens work on these values alone.
constexpr unsigned kHex = 0x10;

// Audio front-end register spaces.
constexpr int kClockChip = 0;
// First of three consecutive spaces: the wheel index 0, 1 or 2 for X, Y or P is added to it,
// giving 2, 3 or 4.
constexpr int kDspX = 2;
constexpr int kSyncCard = 5;
constexpr int kMadi = 6;

// File-wide state that outlives each dialog. A value added here must also be cleared in
// ForgetLast.
uint16_t M_LastPort = 0;
uint16_t M_LastValue = 0;
uint16_t M_LastCMOSReg = 0;
uint16_t M_LastCMOSVal = 0;
uint8_t M_LastHC11Reg = 0;
uint8_t M_LastHC11Val = 0;
uint8_t M_LastHN5Space = 0;
uint32_t M_LastHN5Addr = 0;
uint32_t M_LastHN5Val = 0;
uint8_t M_LastVelmorettaSpace = 0;
uint32_t M_LastVelmorettaAddr = 0;
uint32_t M_LastVelmorettaVal = 0;

// Entry 0 selects kSyncCard and entry 1 selects kMadi.
char const M_hn5Spaces[] = "&S&M";
char const M_dspSpaces[] = "&X&Y&P";
// Must keep the order of M_dspSpaces, since the wheel's index picks the letter for the log.
char const M_dspLetters[] = "XYP";

int Read(int space, int address, int* value) {
  // Without an audio driver this returns 0 and leaves *value untouched, so the caller's preset is
  // what gets shown and no refusal is logged. Callers must therefore initialize the value.
  return theAudio != nullptr ? theAudio->ReadHardwareRegister(space, address, value, 0) : 0;
}

int Write(int space, int address, int value) {
  // Without an audio driver a write does nothing and reports 0, which NoteRefusal passes over.
  return theAudio != nullptr ? theAudio->WriteHardwareRegister(space, address, value, -1) : 0;
}

// The value is shown as the Part has it; a refusal is only logged beside it.
void NoteRefusal(int status, char const* what, unsigned address) {
  if (status != 0) Printf("%s( %04xH ) refused (%d)", what, address, status);
}

}  // namespace

void RegisterDialog::ForgetLast() {
  M_LastPort = M_LastValue = M_LastCMOSReg = M_LastCMOSVal = 0;
  M_LastHC11Reg = M_LastHC11Val = M_LastHN5Space = M_LastVelmorettaSpace = 0;
  M_LastHN5Addr = M_LastHN5Val = M_LastVelmorettaAddr = M_LastVelmorettaVal = 0;
}

NumericField* RegisterDialog::Hex(int id, int column, int row, int width, long value,
                                  long maximum) {
  // The field runs from 0 to maximum in base 16. Callers must match maximum to width, as with
  // three digits and 0xFFF.
  auto* field = new NumericField(id, column, row, width, value, 0, maximum, kHex, 0);
  AddField(field);
  return field;
}

void RegisterDialog::ByteFields(char const* row0, char const* row1, int column, long reg) {
  AddField(new StaticField(0, 0, 0, row0));
  AddField(new StaticField(0, 0, 1, row1));
  // Id 1 is the one by which the Accept methods fetch the register.
  Hex(1, column, 0, 3, reg, 0xFFF);
}

void RegisterDialog::ByteFields(char const* row0, char const* row1, int column, long reg,
                                long value) {
  ByteFields(row0, row1, column, reg);
  // The value has id 3 on the write screens, leaving 2 for the address on screens that also have a
  // space wheel. With column 10 it lands on column 11, over the "xx" of the second row.
  Hex(3, column + 1, 1, 2, value, 0xFF);
}

long RegisterDialog::ValueOf(int id) const {
  // An id may belong to a numeric field or to a space wheel, so both types are tried. An id that
  // is neither gives 0.
  auto* field = dynamic_cast<NumericField*>(Field(id));
  if (field != nullptr) return field->Value();
  auto* value = dynamic_cast<ValueField*>(Field(id));
  return value != nullptr ? value->Value() : 0;
}

void RegisterDialog::Show(int column, int row, int digits, unsigned long value) const {
  char text[24];
  // The digit count is only a minimum: 5 with two digits gives "05H", but 0x123 would give "123H"
  // and run past its place. Callers narrow the value to the width first.
  std::snprintf(text, sizeof text, "%0*lxH", digits, value);
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(column, row, text, 1);
}

// ---- port and CMOS: nothing is read or written ----------------------------------

void InPortDialog::AddFields() { ByteFields("IN PORT: xxxH", "  VALUE:  xxH", 9, M_LastPort); }

int InPortDialog::Accept() {
  M_LastPort = static_cast<uint16_t>(ValueOf(1));
  Printf("IN( %04xH ) = %02xH", M_LastPort, M_LastValue);
  // The value is the one remembered from the last OUT screen: after 3C was entered there, this
  // shows "3CH" for whatever port is typed.
  Show(10, 1, 2, M_LastValue);
  return Continue();
}

void OutPortDialog::AddFields() {
  ByteFields("OUT PORT: xxxH", "   VALUE:  xxH", 10, M_LastPort, M_LastValue);
}

int OutPortDialog::Accept() {
  M_LastPort = static_cast<uint16_t>(ValueOf(1));
  M_LastValue = static_cast<uint16_t>(ValueOf(3));
  Printf("OUT( %04xH ) = %02xH", M_LastPort, M_LastValue);
  return Continue();
}

void InCMOSDialog::AddFields() { ByteFields("IN CMOS: xxxH", "  VALUE:  xxH", 9, M_LastCMOSReg); }

int InCMOSDialog::Accept() {
  M_LastCMOSReg = static_cast<uint16_t>(ValueOf(1));
  Printf("CMOS IN( %04xH ) = %02xH", M_LastCMOSReg, M_LastCMOSVal);
  Show(10, 1, 2, M_LastCMOSVal);
  return Continue();
}

void OutCMOSDialog::AddFields() {
  ByteFields("OUT CMOS: xxxH", "   VALUE:  xxH", 10, M_LastCMOSReg, M_LastCMOSVal);
}

int OutCMOSDialog::Accept() {
  M_LastCMOSReg = static_cast<uint16_t>(ValueOf(1));
  M_LastCMOSVal = static_cast<uint16_t>(ValueOf(3));
  Printf("CMOS OUT( %04xH ) = %02xH", M_LastCMOSReg, M_LastCMOSVal);
  return Continue();
}

// ---- the clock chip ------------------------------------------------------------------

void InHC11Dialog::AddFields() { ByteFields("IN KLCP: xxxH", "  VALUE:  xxH", 9, M_LastHC11Reg); }

int InHC11Dialog::Accept() {
  // The register is held in a byte, whatever the field took.
  M_LastHC11Reg = static_cast<uint8_t>(ValueOf(1));
  // This preset is what appears, as "FFH", if the read stores nothing.
  int value = 0xFF;
  int const status = Read(kClockChip, M_LastHC11Reg, &value);
  // Narrowing to a byte keeps the display within its two digits.
  M_LastHC11Val = static_cast<uint8_t>(value);
  Printf("%s IN( %04xH ) = %02xH", "KEL-CHIP", M_LastHC11Reg, M_LastHC11Val);
  NoteRefusal(status, "KEL-CHIP IN", M_LastHC11Reg);
  Show(10, 1, 2, M_LastHC11Val);
  return Continue();
}

void OutHC11Dialog::AddFields() {
  ByteFields("OUT KLCP: xxxH", "   VALUE:  xxH", 10, M_LastHC11Reg, M_LastHC11Val);
}

int OutHC11Dialog::Accept() {
  // The field accepts up to 0xFFF but the register is kept in a byte, so an entry of 1A5 addresses
  // register A5.
  M_LastHC11Reg = static_cast<uint8_t>(ValueOf(1));
  M_LastHC11Val = static_cast<uint8_t>(ValueOf(3));
  int const status = Write(kClockChip, M_LastHC11Reg, M_LastHC11Val);
  Printf("%s OUT( %04xH ) = %02xH", "KEL-CHIP", M_LastHC11Reg, M_LastHC11Val);
  NoteRefusal(status, "KEL-CHIP OUT", M_LastHC11Reg);
  return Continue();
}

// ---- the sync processor card and its MADI part -----------------------------------------

void ReadHN5Dialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "READ HN5 x:xxxxH"));
  AddField(new StaticField(0, 0, 1, " VALUE:xxxxxxxxH"));
  // The wheel has id 1 and the address id 2 here, unlike the byte screens, where id 1 is the
  // register.
  AddField(new ValueField(1, 9, 0, 1, M_hn5Spaces, M_LastHN5Space, 1));
  Hex(2, 11, 0, 4, static_cast<long>(M_LastHN5Addr), 0xFFFF);
}

int ReadHN5Dialog::Accept() {
  M_LastHN5Space = static_cast<uint8_t>(ValueOf(1));
  M_LastHN5Addr = static_cast<uint32_t>(ValueOf(2));
  // Zero is shown if the read stores nothing.
  int value = 0;
  char const* name = M_LastHN5Space == 1 ? "MADI" : "HN5";
  int const status =
      Read(M_LastHN5Space == 1 ? kMadi : kSyncCard, static_cast<int>(M_LastHN5Addr), &value);
  // Going through 32 unsigned bits prevents sign extension where long is wider: -1 shows as
  // FFFFFFFF, the eight digits the row has room for.
  M_LastHN5Val = static_cast<uint32_t>(value);
  Printf("Read %s( %04xH ) = %08xH", name, M_LastHN5Addr, M_LastHN5Val);
  NoteRefusal(status, name, M_LastHN5Addr);
  Show(7, 1, 8, M_LastHN5Val);
  return Continue();
}

void WriteHN5Dialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "WRITE HN x:xxxxH"));
  AddField(new StaticField(0, 0, 1, " VALUE:xxxxxxxxH"));
  AddField(new ValueField(1, 9, 0, 1, M_hn5Spaces, M_LastHN5Space, 1));
  Hex(2, 11, 0, 4, static_cast<long>(M_LastHN5Addr), 0xFFFF);
  // The field works in long, and where that has 32 bits a value with the top bit set would be
  // negative, below the field's minimum of 0. The bit is therefore masked: a remembered 80000010
  // opens as 00000010, and accepting it writes the masked value.
  Hex(3, 7, 1, 8, static_cast<long>(M_LastHN5Val & 0x7FFFFFFF), 0x7FFFFFFF);
}

int WriteHN5Dialog::Accept() {
  M_LastHN5Space = static_cast<uint8_t>(ValueOf(1));
  M_LastHN5Addr = static_cast<uint32_t>(ValueOf(2));
  M_LastHN5Val = static_cast<uint32_t>(ValueOf(3));
  char const* name = M_LastHN5Space == 1 ? "MADI" : "HN5";
  int const status = Write(M_LastHN5Space == 1 ? kMadi : kSyncCard, static_cast<int>(M_LastHN5Addr),
                           static_cast<int>(M_LastHN5Val));
  Printf("Write %s( %04xH ) = %08xH", name, M_LastHN5Addr, M_LastHN5Val);
  NoteRefusal(status, name, M_LastHN5Addr);
  return Continue();
}

// ---- the DSP board's X, Y and P memories ---------------------------------------------

void ReadVelmorettaDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "READ   x:xxxxxxH"));
  AddField(new StaticField(0, 0, 1, "   VALUE:xxxxxxH"));
  AddField(new ValueField(1, 7, 0, 1, M_dspSpaces, M_LastVelmorettaSpace, 1));
  Hex(2, 9, 0, 6, static_cast<long>(M_LastVelmorettaAddr), 0xFFFFFF);
}

int ReadVelmorettaDialog::Accept() {
  // The remainder keeps the index inside the three letters and the three memory spaces.
  M_LastVelmorettaSpace = static_cast<uint8_t>(ValueOf(1) % 3);
  M_LastVelmorettaAddr = static_cast<uint32_t>(ValueOf(2));
  int value = 0;
  int const status =
      Read(kDspX + M_LastVelmorettaSpace, static_cast<int>(M_LastVelmorettaAddr), &value);
  // Only the low 24 bits are kept, to match the six digits on screen and the range of the write
  // screen's field; -1 becomes FFFFFF.
  M_LastVelmorettaVal = static_cast<uint32_t>(value) & 0xFFFFFF;
  char const letter = M_dspLetters[M_LastVelmorettaSpace];
  Printf("Read Velmoretta( %c:%06xH ) = %06xH", letter, M_LastVelmorettaAddr, M_LastVelmorettaVal);
  NoteRefusal(status, "Velmoretta", M_LastVelmorettaAddr);
  Show(9, 1, 6, M_LastVelmorettaVal);
  return Continue();
}

void WriteVelmorettaDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "WRITE  x:xxxxxxH"));
  AddField(new StaticField(0, 0, 1, "   VALUE:xxxxxxH"));
  AddField(new ValueField(1, 7, 0, 1, M_dspSpaces, M_LastVelmorettaSpace, 1));
  Hex(2, 9, 0, 6, static_cast<long>(M_LastVelmorettaAddr), 0xFFFFFF);
  // No mask is needed here, because the remembered value comes either from a masked read or from a
  // field with this same maximum.
  Hex(3, 9, 1, 6, static_cast<long>(M_LastVelmorettaVal), 0xFFFFFF);
}

int WriteVelmorettaDialog::Accept() {
  M_LastVelmorettaSpace = static_cast<uint8_t>(ValueOf(1) % 3);
  M_LastVelmorettaAddr = static_cast<uint32_t>(ValueOf(2));
  M_LastVelmorettaVal = static_cast<uint32_t>(ValueOf(3));
  // Space Y has index 1, so it is written as space 2 + 1 = 3.
  int const status = Write(kDspX + M_LastVelmorettaSpace, static_cast<int>(M_LastVelmorettaAddr),
                           static_cast<int>(M_LastVelmorettaVal));
  Printf("Write Velmoretta( %c:%06xH ) = %06xH", M_dspLetters[M_LastVelmorettaSpace],
         M_LastVelmorettaAddr, M_LastVelmorettaVal);
  NoteRefusal(status, "Velmoretta", M_LastVelmorettaAddr);
  return Continue();
}
