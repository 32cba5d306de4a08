// The controller's current song, settings, counter and flash phase as the
// rendering thread's files read them; null (0 for the flash) without a
// controller. Internal to the graphics library.
#pragma once

#include "control/inc/Controller.h"

namespace graf_current {

inline ::Song* CurSong() { return theController != nullptr ? theController->Song() : nullptr; }
inline ::Prefs* CurPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }
inline SampleCounter* CurCounter() {
  return theController != nullptr ? theController->Counter() : nullptr;
}
inline int Flash() { return theController != nullptr ? theController->FlashFlag() : 0; }

}  // namespace graf_current
