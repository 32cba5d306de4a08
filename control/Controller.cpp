#include "control/inc/Controller.h"

#include "model/Prefs.h"
#include "model/System.h"

Controller* theController = nullptr;

Controller::Controller() {
  theController = this;
  thePrefs = new ::Prefs;
  theSystem = new ::System;
}

Controller::~Controller() {
  delete theSystem;
  theSystem = nullptr;
  delete thePrefs;
  thePrefs = nullptr;
  if (theController == this) theController = nullptr;
}
