// The front panel's disk operations and shut-down as the network link
// meets them. They belong to the dialog layer, which stands above the link;
// the application installs them here. Without them the commands are not
// available on this unit.
#pragma once

class NetworkLinkDisks {
 public:
  virtual ~NetworkLinkDisks() = default;

  virtual bool Available() { return false; }
  // The mount procedure when no disk is mounted, the unmount when disks
  // are; 0, or the procedure's failing result.
  virtual int Mount() { return -1; }
  virtual int Unmount() { return -1; }
  // Saves the state and unmounts, then shows the last screen for good.
  virtual void Shutdown() {}

  // The installed operations, or the absent ones; never null. Not owned.
  static NetworkLinkDisks& Get();
  static void Install(NetworkLinkDisks* disks);
};
