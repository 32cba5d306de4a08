// What the rest of the machine asks of the network link: its mode and
// whether it lets the state be saved now. The network link's task installs
// itself as theNetworkLink; without it the link is idle and never in the way.
#pragma once

class NetworkLink {
 public:
  enum Mode { kIdle = 0, kMaster = 1, kSlave = 2 };

  NetworkLink() = default;
  virtual ~NetworkLink() = default;
  NetworkLink(NetworkLink const&) = delete;
  NetworkLink& operator=(NetworkLink const&) = delete;

  // False while the network link forbids a state save.
  virtual bool CanSaveState() const { return true; }
  virtual void SelectIdleMode() { mode = kIdle; }
  virtual void SelectMasterMode() { mode = kMaster; }
  virtual void SelectSlaveMode() { mode = kSlave; }
  Mode CurrentMode() const { return mode; }

  // The installed link, or the idle one; never null. Not owned.
  static NetworkLink& Get();
  static void Install(NetworkLink* link);

 private:
  Mode mode = kIdle;
};
