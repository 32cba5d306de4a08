// What the data model asks of the controller, which stands above it: the
// controller registers these hooks when it is made and clears them when it
// goes. Without them the records act as if no controller were there.
#pragma once

class Prefs;

struct ControllerHooks {
  // The controller's preferences.
  Prefs* (*prefs)() = nullptr;
  // Starts the project number's scroll on the lamps for count rounds.
  void (*scrollProjectLED)(int count) = nullptr;
};

// Null clears them.
void SetControllerHooks(ControllerHooks const* hooks);

// The preferences through the hook; null without one.
Prefs* ControllerPrefs();
// Nothing without a hook.
void ControllerScrollProjectLED(int count);
