// Busy indicators: a scoped block around a long operation on the dialog task.
#include "dialog/frame/BusyIndicators.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "control/inc/Controller.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogManager.h"
#include "rembus/Display.h"

LongOpBlock* theLongOpBlock = nullptr;
std::atomic<int> LongOpTimer::showing{0};

namespace {

constexpr unsigned long kRow1Mask = 2;

void ShowOnRow1(char const* text) {
  if (theDisplay != nullptr) theDisplay->Lcd()->CenterString(1, text, 1, 1);
}

}  // namespace

LongOpTimer::LongOpTimer(unsigned long savedMask, char* text)
    : RTXTimer(kFirstExpiry, 0),
      savedMask(savedMask),
      text(text),
      length(static_cast<int>(std::strlen(text))) {}

LongOpTimer::~LongOpTimer() {
  Stop();
  if (state.load() == 0) return;
  showing--;
  if (theController != nullptr) theController->UpdateMask(savedMask);
}

void LongOpTimer::Tick() {
  if (state.load() == 0) {
    state = 1;
    showing++;
    Period(AnimationPeriod());
    Start(AnimationPeriod());
    // The controller leaves the second row to the indicator.
    if (theController != nullptr) theController->UpdateMask(kRow1Mask, 0);
  }
  Animate();
}

void BlinkOpTimer::Animate() {
  blink = !blink;
  if (length > 0) text[0] = text[length - 1] = blink ? '+' : ' ';
  ShowOnRow1(text);
}

void TapeOpTimer::Animate() {
  static char const reels[4] = {'|', '`', '-', '/'};
  if (length < 3) {
    ShowOnRow1(text);
    return;
  }
  phase = forward ? (phase + 1) % 4 : (phase + 3) % 4;
  if (forward)
    mark = (mark + 1) % (length - 2);
  else
    mark = mark == 0 ? length - 3 : mark - 1;
  text[0] = text[length - 1] = reels[phase];
  char const kept = text[mark + 1];
  text[mark + 1] = '_';
  ShowOnRow1(text);
  text[mark + 1] = kept;
}

LongOpBlock::LongOpBlock(Dialog* given, char const* initial)
    : dialog(given != nullptr
                 ? given
                 : (theDialogManager != nullptr ? theDialogManager->CurDialog() : nullptr)),
      outer(theLongOpBlock) {
  if (outer != nullptr)
    oldMask = outer->OldMask();
  else if (theController != nullptr)
    oldMask = theController->UpdateMask();
  Text(initial != nullptr ? initial : "    WORKING     ");
  if (dialog != nullptr && dialog->CursorFlag()) {
    cursorFlag = 1;
    dialog->CursorOff();
  }
  theLongOpBlock = this;
}

void LongOpBlock::Begin(LongOpTimer* t) {
  timer = t;
  timer->Schedule();
}

LongOpBlock::~LongOpBlock() {
  int fired = 0;
  if (timer != nullptr) {
    timer->Stop();
    fired = timer->State();
    delete timer;
    timer = nullptr;
  }
  Dialog* current = theDialogManager != nullptr ? theDialogManager->CurDialog() : nullptr;
  if (fired && current != nullptr) current->Refresh();
  if (current != nullptr && current == dialog && cursorFlag) current->CursorOn();
  theLongOpBlock = nullptr;
}

void LongOpBlock::Text(char const* newText) {
  std::strncpy(text, newText != nullptr ? newText : "", 16);
  text[16] = '\0';
}

void LongOpBlock::Printf(char const* format, ...) {
  char buffer[20];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Text(buffer);
}

BlinkOpBlock::BlinkOpBlock(Dialog* d, char const* t) : LongOpBlock(d, t) {
  Begin(new BlinkOpTimer(oldMask, text));
}

TapeOpBlock::TapeOpBlock(Dialog* d, char const* t, int forward) : LongOpBlock(d, t) {
  Begin(new TapeOpTimer(oldMask, text, forward));
}
