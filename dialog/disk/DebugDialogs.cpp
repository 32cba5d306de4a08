#include "dialog/disk/DebugDialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Drivers/SMPTEIn.h"
#include "Drivers/Synchronize.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/Grafix.h"
#include "rembus/Display.h"

namespace {

char const M_noYes[] = "&N&Y";
constexpr unsigned kMarkIn = 86;
constexpr unsigned kMarkOut = 87;

unsigned Thousands() {
  unsigned const size = RTXTextDebug::DebugOnScreenSize() / 1000;
  return size;
}

// The on-screen list is drawn by the rendering thread too.
void ResizeOnScreenList(unsigned thousands) {
  RTXSemaphoreBlock hold(theGrafix != nullptr ? theGrafix->DrawSem() : nullptr);
  RTXTextDebug::DebugOnScreenSize(thousands * 1000);
}

void AppendOption(std::string& out, ValueField const* field) {
  char* name = field != nullptr ? field->Selection() : nullptr;
  if (name != nullptr) out += name;
  delete[] name;
}

}  // namespace

// ---- CONFIGURE DEBUG ------------------------------------------------------------

void ConfigureDebugDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SYSTEM:x  SCSI:x"));
  AddField(new StaticField(0, 0, 1, "LIN:xxxK  SYNC:x"));
  systemField = new ValueField(1, 7, 0, 1, M_noYes, RTXDebug::DebugFlag() != 0 ? 1 : 0, 1);
  AddField(systemField);
  scsiField = new ValueField(2, 15, 0, 1, M_noYes, FILESYS_DebugFlag != 0 ? 1 : 0, 1);
  AddField(scsiField);
  unsigned const shown = Thousands() > 999 ? 999 : Thousands();
  linesField = new NumericField(3, 4, 1, 3, static_cast<long>(shown), 1, 999, 2, 0);
  AddField(linesField);
  syncField = new ValueField(4, 15, 1, 1, M_noYes, MORVU_syncDebugFlag != 0 ? 1 : 0, 1);
  AddField(syncField);
}

int ConfigureDebugDialog::Accept() {
  unsigned const current = Thousands();
  unsigned const wanted = linesField != nullptr ? static_cast<unsigned>(linesField->Value()) : 1;
  bool refused = false;
  if (wanted < current) {
    if (Confirm("ERASE EXCESS", "LINES?", 1, "NO", "YES") == 1)
      ResizeOnScreenList(wanted);
    else
      refused = true;
  } else if (wanted > current) {
    ResizeOnScreenList(wanted);
  }
  RTXDebug::DebugFlag(systemField != nullptr && systemField->Value() == 1 ? 1 : 0);
  FILESYS_DebugFlag = scsiField != nullptr && scsiField->Value() == 1 ? 1 : 0;
  MORVU_syncDebugFlag = syncField != nullptr && syncField->Value() == 1 ? 1 : 0;
  MORVU_pb9DebugFlag = MORVU_syncDebugFlag;
  if (refused) return Message("NO BUFFER CHANGE", nullptr, 1);
  return Dialog::Accept();
}

char* ConfigureDebugDialog::Selection() {
  std::string text = "SYSTEM:";
  AppendOption(text, systemField);
  text += "  SCSI:";
  AppendOption(text, scsiField);
  text += "\nBUF:";
  if (linesField != nullptr) text += linesField->Selection();
  text += "K  SYNC:";
  AppendOption(text, syncField);
  std::snprintf(selection, sizeof selection, "%s", text.c_str());
  return selection;
}

// ---- the debug viewer -------------------------------------------------------------

void ShowDebugDialog::Clear() {
  top[0] = bottom[0] = 0;
  offset = 0;
  topStart = bottomStart = next = nullptr;
}

void ShowDebugDialog::Initialize() {
  TwoLineDialog::Initialize();
  End();
  if (topStart == nullptr && bottomStart == nullptr) Message("DEBUG DISABLED", nullptr, 1);
}

void ShowDebugDialog::End() {
  Clear();
  char* last = RTXDebug::CaptureLast();
  if (last == nullptr) return;
  // From one past the last character, so that an unfinished line shows too.
  RTXDebug::CaptureBwdLine(bottom, kLineSize, RTXDebug::CaptureNext(last), &bottomStart);
  if (bottomStart != nullptr) RTXDebug::CaptureBwdLine(top, kLineSize, bottomStart, &topStart);
  Refresh();
}

void ShowDebugDialog::Home() {
  Clear();
  if (RTXDebug::CaptureLast() == nullptr) return;
  char* tail = RTXDebug::CaptureTail();
  if (tail == nullptr) return;
  char* after = RTXDebug::CaptureFwdLine(top, kLineSize, tail, &topStart);
  if (after != nullptr) next = RTXDebug::CaptureFwdLine(bottom, kLineSize, after, &bottomStart);
  Refresh();
}

void ShowDebugDialog::Forward() {
  if (next == nullptr) return;
  std::memcpy(top, bottom, sizeof top);
  topStart = bottomStart;
  next = RTXDebug::CaptureFwdLine(bottom, kLineSize, next, &bottomStart);
  Refresh();
}

void ShowDebugDialog::Backward() {
  if (topStart == nullptr) return;
  char* const oldTop = topStart;
  std::memcpy(bottom, top, sizeof bottom);
  next = bottomStart;
  bottomStart = oldTop;
  RTXDebug::CaptureBwdLine(top, kLineSize, oldTop, &topStart);
  Refresh();
}

void ShowDebugDialog::Refresh() {
  TwoLineDialog::Refresh();
  CursorOff();
  if (theDisplay == nullptr) return;
  LCD* lcd = theDisplay->Lcd();
  lcd->Clear();
  char const* lines[2] = {top, bottom};
  for (int row = 0; row < 2; row++) {
    if (static_cast<int>(std::strlen(lines[row])) > offset)
      lcd->WriteString(0, row, lines[row] + offset, 1);
  }
}

int ShowDebugDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::PLAY_FP:
    case kMarkIn: Home(); return Continue();
    case Buttons::STOP_FP:
    case kMarkOut: End(); return Continue();
    case Buttons::UP: Backward(); return Continue();
    case Buttons::DOWN: Forward(); return Continue();
    case Buttons::REWIND_FP:
    case Buttons::LEFT:
      if (offset > 0) offset--;
      Refresh();
      return Continue();
    case Buttons::FASTFWD_FP:
    case Buttons::RIGHT:
      if (offset <= kMaxOffset - 1) offset++;
      Refresh();
      return Continue();
    case Buttons::MENUESC_FP:
    case Buttons::CANCEL: return Cancel();
    default: return Dialog::ButtonPress(code);
  }
}

int ShowDebugDialog::Wheel(int movement, unsigned counter) {
  // Four units a line; back, a part of four still moves a line.
  if (movement < 0) {
    for (int lines = (-movement + 3) / 4; lines > 0; lines--) Backward();
  } else {
    for (int lines = movement / 4; lines > 0; lines--) Forward();
  }
  return Dialog::Wheel(movement, counter);
}

// ---- saving the on-screen lines ------------------------------------------------------

int SaveDebugDialog::SaveAs(char const* name) {
  int const was = RTXDebug::DebugFlag();
  // The save must not add lines to the list it writes.
  RTXDebug::DebugFlag(0);
  int result = 0;
  {
    BlinkOpBlock busy(this);
    result = RTXTextDebug::SaveDebugLines(Volume(), name);
  }
  RTXDebug::DebugFlag(was);
  return result;
}
