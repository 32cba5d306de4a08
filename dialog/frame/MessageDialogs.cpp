// Two-line screens that tell the user something and go away.
#include "dialog/frame/MessageDialogs.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/TextCopy.h"
#include "file/filelib/records/FileSystem.h"
#include "rembus/Display.h"

namespace {

void Show(char const* line0, char const* line1) {
  if (theDisplay == nullptr) return;
  LCD* lcd = theDisplay->Lcd();
  lcd->Clear();
  lcd->WriteString(0, 0, line0, 1);
  lcd->WriteString(0, 1, line1, 1);
}

}  // namespace

MessageLines::MessageLines(char const* l0, char const* l1)
    : line0(CopyText(l0)), line1(CopyText(l1)) {}

MessageLines::~MessageLines() {
  delete[] line0;
  delete[] line1;
}

void MessageLines::Line0(char const* text) {
  delete[] line0;
  line0 = CopyText(text);
}

void MessageLines::Line1(char const* text) {
  delete[] line1;
  line1 = CopyText(text);
}

void MessageLines::Show() const { ::Show(line0, line1); }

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
    : TimeoutDialog(popLevels, ticks), lines(l0, l1) {}

void MessageTimeoutDialog::Initialize() {
  TimeoutDialog::Initialize();
  Refresh();
}

void MessageTimeoutDialog::Refresh() {
  Dialog::Refresh();
  lines.Show();
}

MessageDialog::MessageDialog(char const* l0, char const* l1, int popLevels)
    : TwoLineDialog(popLevels, 0, 0), lines(l0, l1) {}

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
  lines.Show();
}

WarningDialog::WarningDialog(char const* l0, char const* l1, int* answer, int popLevels)
    : TwoLineDialog(popLevels, 0, 0), answer(answer), lines(l0, l1) {}

void WarningDialog::Initialize() {
  TwoLineDialog::Initialize();
  if (answer != nullptr) *answer = 1;
  Refresh();
}

int WarningDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::ENTER: return Dialog::Accept();
    case Buttons::CANCEL:
      if (answer != nullptr) *answer = -1;
      return Complete();
    case Buttons::MENUPREV: return Continue();
    default:
      // Transport keys and foot switches still work; nothing else closes it.
      return Dialog::ButtonPress(code);
  }
}

void WarningDialog::Refresh() {
  Dialog::Refresh();
  CursorOff();
  lines.Show();
}

TextDialog::TextDialog(char const** lines, int) : TwoLineDialog(0, 0, 0), lines(lines) {
  while (lines != nullptr && lines[count] != nullptr) count++;
}

void TextDialog::Initialize() {
  TwoLineDialog::Initialize();
  Refresh();
}

int TextDialog::ButtonPress(unsigned code) {
  switch (code) {
    case Buttons::REWIND_FP:
    case Buttons::UP:
    case Buttons::LEFT:
      if (top > 0) {
        top--;
        Refresh();
      }
      return Continue();
    case Buttons::FASTFWD_FP:
    case Buttons::DOWN:
    case Buttons::RIGHT:
      if (top < count - 2) {
        top++;
        Refresh();
      }
      return Continue();
    case Buttons::MENUESC_FP:
    case Buttons::CANCEL: return Cancel();
    default: return Dialog::ButtonPress(code);
  }
}

void TextDialog::Refresh() {
  Dialog::Refresh();
  CursorOff();
  char const* first = top < count ? lines[top] : "";
  char const* second = top + 1 < count ? lines[top + 1] : "";
  Show(first, second);
}

namespace {

void QuitTheProgram() { RTXSystem::Quit(); }
std::atomic<LoopForeverDialog::QuitFunction> M_quit{QuitTheProgram};

}  // namespace

void LoopForeverDialog::Quit(QuitFunction quit) {
  M_quit.store(quit != nullptr ? quit : QuitTheProgram);
}

int LoopForeverDialog::ButtonPress(unsigned code) {
  bool const quit =
      theDialogManager != nullptr &&
      (MORVU_stationFlag != 0 ? theDialogManager->IsButtonPressed(Buttons::MENUPREV) != 0
                              : theDialogManager->IsButtonPressed(1) != 0 &&
                                    theDialogManager->IsButtonPressed(2) != 0);
  (void)code;
  if (!quit) return Continue();
  if (theDisplay != nullptr) {
    theDisplay->Lcd()->CenterString(0, "That's all", 1, 1);
    theDisplay->Lcd()->CenterString(1, "Folks!", 1, 1);
  }
  RTXTask::Sleep(kQuitDelayTicks);
  M_quit.load()();
  return Continue();
}

void RunMessageDialog(char const* line0, char const* line1) {
  if (theDialogManager == nullptr) return;
  theDialogManager->PushDialog(new MessageDialog(line0, line1, 0));
  theDialogManager->ProcessDialog();
}

void OverLimitLine(long long bytes, long long room, char* line, size_t size) {
  char excess[24], limit[24];
  FileSystem::SizeString(excess, bytes - room);
  FileSystem::SizeString(limit, room);
  Printf("Can't add file: %s over %s limit", excess, limit);
  std::snprintf(line, size, "%s OVER LIMIT", excess);
}
