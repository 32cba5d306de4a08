// Settings and audio I/O configuration screens, and the menu entries that open them.
#include "dialog/settings/SettingsDialogs.h"

#include "control/inc/Controller.h"
#include "dialog/frame/MainScreens.h"

Dialog* DigitalInTracksMenuItem::NewDialog() const {
  Controller::LogMask tracks;
  if (theController != nullptr) tracks = theController->ValidAudioTracks();
  return new DigitalInTracksDialog(tracks, PopLevels());
}

// The varispeed screen is the edit family's.
Dialog* VariSpeedMenuItem::NewDialog() const {
  ScreenCall call;
  call.popLevels = PopLevels();
  return MAINDIAL_NewScreen(MainScreen::kVariSpeed, call);
}
