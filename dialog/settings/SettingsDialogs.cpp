#include "dialog/settings/SettingsDialogs.h"

#include "control/inc/Controller.h"

Dialog* DigitalInTracksMenuItem::NewDialog() const {
  Controller::LogMask tracks;
  if (theController != nullptr) tracks = theController->ValidAudioTracks();
  return new DigitalInTracksDialog(tracks, PopLevels());
}
