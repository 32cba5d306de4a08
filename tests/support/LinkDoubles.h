// Doubles of the machine link and the 9-pin machine control as the
// controller sees them, and the restorer of what tests install.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/ControllerRecorders.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Song.h"
#include "sony/SonyTransceiver.h"
#include "iface/SonyTransport.h"
#include "tests/support/ProcessState.h"
#include "tests/support/SongClassDefaults.h"

namespace controltest {

// A link whose role the test sets; it notes the parameters it is given.
class FakeLink : public ControllerLink {
 public:
  bool IsMaster() const override { return master; }
  bool IsSlave() const override { return slave; }
  bool IsSoloed() const override { return soloed; }
  bool IsBroadcastMode() const override { return broadcast; }
  int WhichSlave(int track, int& slaveTrack) const override {
    slaveTrack = track;
    return track >= slaveFrom ? 1 : 0;
  }
  int ActiveSlave(int index) const override { return index == 1 && slaveFrom < 96 ? 1 : -1; }
  void SetParameter(int id, unsigned long v1, unsigned long v2, char const*) override {
    parameters.push_back(std::to_string(id) + ":" + std::to_string(v1) + "," + std::to_string(v2));
  }
  void ScreenSaverLock(bool on) override { saverLocks.push_back(on); }
  void SynchronousWind(SampleNumber, int) override { winds++; }
  void SaveState() override { saves++; }

  bool master = false, slave = false, soloed = false, broadcast = false;
  int slaveFrom = 96;  // the first logical track a slave holds
  std::vector<std::string> parameters;
  std::vector<bool> saverLocks;
  int winds = 0;
  int saves = 0;
};

class FakeSonyTransport : public SonyTransport {
 public:
  int TickShuttleSpeed() override { return speed; }
  void ResetShuttleSpeed() override { resets++; }
  int speed = -1;
  int resets = 0;
};

// The panel's busy blink: what a probe reads when it starts and ends.
class FakeBusy : public ControllerBusy {
 public:
  void Show(char const* text) override {
    texts.push_back(text != nullptr ? text : "");
    atShow = probe ? probe() : 0;
    open++;
  }
  void Hide() override {
    atHide = probe ? probe() : 0;
    open--;
  }
  void Message(char const* line1, char const* line2, int time) override {
    messages.push_back(std::string(line1) + "|" + (line2 != nullptr ? line2 : "") + "|" +
                       std::to_string(time));
  }
  std::function<int()> probe;
  std::vector<std::string> texts;
  std::vector<std::string> messages;
  int open = 0, atShow = -1, atHide = -1;
};

// The class defaults of new songs, which applying the preferences sets.
using testsupport::SongClassDefaults;
// As the program started: they are constants until a test changes them.
inline SongClassDefaults const songDefaultsAtStart;

inline testsupport::AtEachTestEnd const restoreNeighbours([] {
  songDefaultsAtStart.Restore();
  ControllerLink::Install(nullptr);
  ControllerBusy::Install(nullptr);
  ControllerRecorders::Install(nullptr);
  theSonyTransceiver = nullptr;
  theSonyTransport = nullptr;
  SONY_CalledFromMachCtrl = 0;
  SONY_LastState = 0;
  MORVU_kp4ManlyFlag = 1;  // its value at start
  Controller::MacroStateSource(nullptr);
  // A controller made without the fixture leaves its engine behind.
  QD6::Quit();
  // The audio sample size is program-wide: a 24-bit test must not leave it.
  FileSystem::ByteRatio(2);
  FileSystem::BytesPerCluster(0);
});

}  // namespace controltest
