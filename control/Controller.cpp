#include "control/inc/Controller.h"

#include "model/Prefs.h"

Controller* theController = nullptr;

Controller::Controller() {
  theController = this;
  thePrefs = new ::Prefs;
}

Controller::~Controller() {
  delete thePrefs;
  thePrefs = nullptr;
  if (theController == this) theController = nullptr;
}
