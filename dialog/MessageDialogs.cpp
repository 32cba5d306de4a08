#include "dialog/MessageDialogs.h"

#include <cstring>

#include "dialog/DialogManager.h"
#include "rembus/Display.h"

namespace {

char* Copy(char const* text) {
  if (text == nullptr) text = "";
  size_t const n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

void Show(char const* line0, char const* line1) {
  if (theDisplay == nullptr) return;
  LCD* lcd = theDisplay->Lcd();
  lcd->Clear();
  lcd->WriteString(0, 0, line0, 1);
  lcd->WriteString(0, 1, line1, 1);
}

}  // namespace

void TimeoutDialog::Initialize() {
  TwoLineDialog::Initialize();
  CursorOff();
}

int TimeoutDialog::Tick() {
  if (ticksLeft == 0) return Complete();
  ticksLeft--;
  return Continue();
}

MessageTimeoutDialog::MessageTimeoutDialog(char const* l0, char const* l1, int popLevels, int ticks)
    : TimeoutDialog(popLevels, ticks), line0(Copy(l0)), line1(Copy(l1)) {}

MessageTimeoutDialog::~MessageTimeoutDialog() {
  delete[] line0;
  delete[] line1;
}

void MessageTimeoutDialog::Initialize() {
  TimeoutDialog::Initialize();
  Refresh();
}

void MessageTimeoutDialog::Refresh() {
  Dialog::Refresh();
  Show(line0, line1);
}

MessageDialog::MessageDialog(char const* l0, char const* l1, int popLevels)
    : TwoLineDialog(popLevels, 0, 0), line0(Copy(l0)), line1(Copy(l1)) {}

MessageDialog::~MessageDialog() {
  delete[] line0;
  delete[] line1;
}

void MessageDialog::Initialize() {
  TwoLineDialog::Initialize();
  Refresh();
}

int MessageDialog::Tick() {
  if (theDialogManager != nullptr && theDialogManager->CancelMessageDialogFlag() != 0) {
    theDialogManager->CancelMessageDialogFlag(0);
    return Complete();
  }
  return Continue();
}

void MessageDialog::Refresh() {
  Dialog::Refresh();
  CursorOff();
  Show(line0, line1);
}

void MessageDialog::Line0(char const* text) {
  delete[] line0;
  line0 = Copy(text);
}

void MessageDialog::Line1(char const* text) {
  delete[] line1;
  line1 = Copy(text);
}
