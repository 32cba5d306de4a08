// What the controller asks of the serial machine link. The link stands above
// the controller (it sends the controller commands), so it installs its
// answers here; without it this unit is alone.
#pragma once

class ControllerLink {
 public:
  virtual ~ControllerLink() = default;
  virtual bool IsMaster() const { return false; }
  // Active logical tracks of slave 1 to 3.
  virtual int ActiveSlaveNumLogicalTracks(int slave) const {
    (void)slave;
    return 0;
  }
  // Physical tracks per logical track of slave 0 to 2.
  virtual int PhysicalToLogicalTrackCount(int slave) const {
    (void)slave;
    return 1;
  }
  virtual void ShowDebugStatus() {}

  // The installed link, or the lone unit's answers; never null. Not owned.
  static ControllerLink& Get();
  static void Install(ControllerLink* link);
};
