// The screens the framework opens without knowing them: the main dialog's keys.
#include "dialog/frame/MainScreens.h"

#include <array>

#include "RTXDebug.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogManager.h"

namespace {

// The table is a function-local static, built on the first call, so even a registration that runs
// during static initialisation finds it ready. Its slots start null, which MAINDIAL_NewScreen
// takes as unregistered.
std::array<ScreenMaker, static_cast<size_t>(MainScreen::kCount)>& ScreenMakers() {
  static std::array<ScreenMaker, static_cast<size_t>(MainScreen::kCount)> makers{};
  return makers;
}

}  // namespace

void MAINDIAL_RegisterScreen(MainScreen screen, ScreenMaker make) {
  // kCount is the array's size, so this check keeps the index inside it; an out-of-range screen is
  // dropped without a log line.
  if (screen >= MainScreen::kCount) return;
  ScreenMakers()[static_cast<size_t>(screen)] = make;
}

void MAINDIAL_RegisterScreens(ScreenEntry const* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) MAINDIAL_RegisterScreen(entries[i].screen, entries[i].make);
}

Dialog* MAINDIAL_NewScreen(MainScreen screen, ScreenCall const& call) {
  ScreenMaker make =
      screen < MainScreen::kCount ? ScreenMakers()[static_cast<size_t>(screen)] : nullptr;
  if (make == nullptr) {
    Printf("No screen %d registered", static_cast<int>(screen));
    return nullptr;
  }
  return make(call);
}

void MAINDIAL_PushScreen(MainScreen screen, ScreenCall const& call) {
  Dialog* dialog = MAINDIAL_NewScreen(screen, call);
  if (dialog == nullptr) return;
  // The manager takes the dialog when there is one; otherwise it is deleted here, as nothing else
  // holds it.
  if (theDialogManager != nullptr)
    theDialogManager->PushDialog(dialog);
  else
    delete dialog;
}
