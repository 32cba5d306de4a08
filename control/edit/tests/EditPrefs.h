// The preferences an edit test gives the edits through the controller's
// hooks, super reclaim on: in from InstallPrefs until RemovePrefs.
#pragma once

#include "model/ControllerHooks.h"
#include "model/Prefs.h"

namespace edittest {

class EditPrefs {
 protected:
  void InstallPrefs() {
    current = &prefs;
    prefs.SuperReclaimFlag(1);
    hooks.prefs = [] { return current; };
    SetControllerHooks(&hooks);
  }
  void RemovePrefs() {
    SetControllerHooks(nullptr);
    current = nullptr;
  }

  Prefs prefs;
  ControllerHooks hooks;

 private:
  static inline Prefs* current = nullptr;
};

}  // namespace edittest
