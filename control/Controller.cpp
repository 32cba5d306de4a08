/*
 * Makes and destroys the controller's preferences and system records, and registers plain
 * functions with the model and the engine that look up theController afresh at each call, so they
 * cope with there being none.
 */
#include "control/inc/Controller.h"

#include "engine/QD6.h"
#include "model/ControllerHooks.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"

Controller* theController = nullptr;

namespace {

// The records and the engine stand below the controller and reach it
// through these.
::Prefs* CurrentPrefs() { return theController != nullptr ? theController->Prefs() : nullptr; }

void ScrollProjectLED(int count) {
  if (theController != nullptr) theController->ScrollProjectLEDCount(count);
}

int SongAudioFormat() {
  return theController != nullptr && theController->Song() != nullptr
             ? theController->Song()->AudioFormat()
             : 0;
}

ControllerHooks const kHooks{&CurrentPrefs, &ScrollProjectLED};

}  // namespace

Controller::Controller() {
  theController = this;
  thePrefs = new ::Prefs;
  theSystem = new ::System;
  SetControllerHooks(&kHooks);
  QD6::SongAudioFormat(&SongAudioFormat);
}

Controller::~Controller() {
  // Only the controller that is still current takes the hooks down, so deleting an older one
  // leaves a newer one's registration in place.
  if (theController == this) {
    QD6::SongAudioFormat(nullptr);
    SetControllerHooks(nullptr);
  }
  delete theSystem;
  theSystem = nullptr;
  delete thePrefs;
  thePrefs = nullptr;
  if (theController == this) theController = nullptr;
}
