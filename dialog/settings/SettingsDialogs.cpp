// Settings and audio I/O configuration screens, and the menu entries that open them.
#include "dialog/settings/SettingsDialogs.h"

#include "control/inc/Controller.h"
#include "dialog/edit/EditLocateDialogs.h"

Dialog* DigitalInTracksMenuItem::NewDialog() const {
  Controller::LogMask tracks;
  if (theController != nullptr) tracks = theController->ValidAudioTracks();
  return new DigitalInTracksDialog(tracks, PopLevels());
}

Dialog* VariSpeedMenuItem::NewDialog() const { return NewVariSpeedDialog(PopLevels()); }
