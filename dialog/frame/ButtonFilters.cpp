// The filters of the dialog manager's chain.
#include "dialog/frame/ButtonFilters.h"

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

bool Held(unsigned code) {
  return theDialogManager != nullptr && theDialogManager->IsButtonPressed(code) != 0;
}

}  // namespace

GroupButtonFilter::GroupButtonFilter(unsigned modifier, unsigned first, unsigned last,
                                     unsigned target)
    : modifier(modifier),
      first(first),
      last(last),
      target(target),
      translateCount(new unsigned char[last >= first ? last - first + 1 : 1]()) {}

GroupButtonFilter::~GroupButtonFilter() { delete[] translateCount; }

unsigned GroupButtonFilter::ButtonPress(unsigned code) {
  if (code < first || code > last || !Held(modifier)) return code;
  ++translateCount[code - first];
  return code - first + target;
}

unsigned GroupButtonFilter::ButtonRelease(unsigned code) {
  if (code < first || code > last || translateCount[code - first] == 0) return code;
  --translateCount[code - first];
  return code - first + target;
}

void TranslatingButtonFilter::AddTranslate(unsigned source, unsigned result) {
  if (static_cast<int>(pairs.size()) >= capacity) {
    Printf("NO MORE BUTTON SPACE!");
    return;
  }
  pairs.emplace_back(source, result);
}

unsigned TranslatingButtonFilter::TranslatePress(unsigned code) {
  for (auto const& [source, result] : pairs)
    if (source == code) {
      lastSource = code;
      lastResult = result;
      return result;
    }
  return code;
}

unsigned TranslatingButtonFilter::TranslateRelease(unsigned code) {
  if (lastSource == 0 || code != lastSource) return code;
  unsigned const result = lastResult;
  lastSource = lastResult = 0;
  return result;
}

void ModifierButtonFilter::ShowModifier() {
  Light(modifier, active);
  if (theDisplay != nullptr) theDisplay->Led()->ShiftFlag(active);
}

unsigned ModifierButtonFilter::ButtonPress(unsigned code) {
  if (code == modifier) {
    active = 1;
    ShowModifier();
    return code;
  }
  if (!active) return code;
  return TranslatePress(code);
}

unsigned ModifierButtonFilter::ButtonRelease(unsigned code) {
  if (code == modifier) {
    active = 0;
    ShowModifier();
    return code;
  }
  return TranslateRelease(code);
}

void LatchedButtonFilter::ShowLatch() { Light(latch, latched); }

unsigned LatchedButtonFilter::ButtonPress(unsigned code) {
  keySinceLatch = 1;
  if (code == latch) {
    if (!latched) {
      latched = 1;
      ShowLatch();
      keySinceLatch = 0;
    }
    return code;
  }
  if (!latched) return code;
  return TranslatePress(code);
}

unsigned LatchedButtonFilter::ButtonRelease(unsigned code) {
  unsigned const result = TranslateRelease(code);
  if ((code == latch && keySinceLatch) || !Held(latch)) {
    latched = 0;
    ShowLatch();
    keySinceLatch = 0;
  }
  return result;
}

unsigned SequenceButtonFilter::ButtonPress(unsigned code) {
  if (sequence == nullptr || sequence[0] == '\0') return code;
  if (Buttons::ToAscii(code) != static_cast<unsigned char>(sequence[position])) {
    position = 0;
    return code;
  }
  if (sequence[++position] == '\0') {
    position = 0;
    SequenceComplete();
  }
  return code;
}

unsigned OptionButtonFilter::ButtonPress(unsigned code) {
  int ch = code == Buttons::ENTER ? '\n' : Buttons::ToAscii(code);
  if (ch == '#') ch = '/';
  if (ch == '&') ch = '=';
  if (position == 0) {
    if (ch == '/' && Held(Buttons::SHIFT)) buffer[position++] = '/';
    return code;
  }
  if (ch == 0) {
    position = 0;  // a key without a character cancels the entry
    return code;
  }
  if (ch == '\n') {
    buffer[position] = '\0';
    position = 0;
    Printf("ParseOption: '%s'\n", buffer);
    MORVU_ParseOption(buffer);
    return code;
  }
  buffer[position++] = static_cast<char>(ch);
  if (position >= kSize - 1) position = 0;  // too long: start over
  return code;
}
