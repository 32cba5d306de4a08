// The machine link as the remote bus meets it. The link stands beside this
// library, so it installs what the bus needs to know and to send here.
#pragma once

class LCD;
class LED;
class TrackMeters;

struct RemoteBusLink {
  enum Role {
    kAlone,       // no link, or nothing special
    kSlave,       // keys become link answers; the wheel stays here
    kMasterSolo,  // master in solo mode, another unit soloed: keys and wheel go to it
    kMaster,      // master in broadcast mode, or soloed itself
  };
  static constexpr int kUnits = 8;
  Role (*role)() = nullptr;
  void (*sendButton)(unsigned type, unsigned button) = nullptr;
  // Deltas as signed 8-bit values.
  void (*sendWheel)(signed char delta, signed char average, int tickCount) = nullptr;
  // The soloed unit's model, sent in place of the local one while the role
  // is kMasterSolo; null: the local one.
  LED* (*soloLed)() = nullptr;
  LCD* (*soloLcd)() = nullptr;
  TrackMeters* (*soloMeters)() = nullptr;
  // The lamp image kept for linked unit 0-7, null when none.
  LED* (*unitLed)(int unit) = nullptr;
};

// Not owned; null: no link.
void REMBUS_LinkHook(RemoteBusLink const* link);
RemoteBusLink const* REMBUS_Link();
RemoteBusLink::Role REMBUS_LinkRole();
