// The controller: the one object that holds the machine's working state and
// owns the preferences and the system record.
//
// So far only what the data model needs of it: the singleton, the records it
// owns and the project number's scroll count on the lamps. The task, its
// command queue and the transport state are added here.
#pragma once

#include <cstdint>

class Prefs;
class Song;
class System;

class Controller {
 public:
  // Sets theController and creates the preferences and the system record.
  Controller();
  // Deletes the records and clears theController.
  ~Controller();
  Controller(Controller const&) = delete;
  Controller& operator=(Controller const&) = delete;

  ::Prefs* Prefs() const { return thePrefs; }
  ::System* System() const { return theSystem; }
  // The current song; null until a project is loaded.
  ::Song* Song() const { return theSong; }

  // Non-zero while the project number scrolls on the lamps.
  int ScrollProjectLEDCount() const { return scrollProjectLEDCount; }
  void ScrollProjectLEDCount(int count) { scrollProjectLEDCount = count; }

 private:
  ::Prefs* thePrefs = nullptr;
  ::System* theSystem = nullptr;
  ::Song* theSong = nullptr;
  int32_t scrollProjectLEDCount = 0;
};

// Null until the controller is constructed.
extern Controller* theController;
