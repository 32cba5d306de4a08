// What the rest of the machine asks of the network link: its mode, whether
// it lets the state be saved now, and the archiver's progress for the remote
// control. The network link's task (netlink/) installs itself here; without
// it the link is idle and never in the way.
#pragma once

#include <atomic>

class NetworkLink {
 public:
  enum Mode { kIdle = 0, kMaster = 1, kSlave = 2 };
  static constexpr int kPriority = 60;

  NetworkLink() = default;
  // The link of the network remote control on its two UDP ports; it is the
  // installed link while it lives.
  NetworkLink(unsigned short receivePort, unsigned short sendPort);
  virtual ~NetworkLink();
  NetworkLink(NetworkLink const&) = delete;
  NetworkLink& operator=(NetworkLink const&) = delete;

  // False while the network link forbids a state save.
  virtual bool CanSaveState() const { return true; }
  // Set by the controller's and the link's tasks, read by the receiver's.
  virtual void SelectIdleMode() { mode.store(kIdle); }
  virtual void SelectMasterMode() { mode.store(kMaster); }
  virtual void SelectSlaveMode() { mode.store(kSlave); }
  // The percentage done of an archive operation the remote control started.
  virtual void SendArchiverProgress(unsigned long percent) { (void)percent; }
  Mode CurrentMode() const { return mode.load(); }
  unsigned short ReceivePort() const { return receivePort; }
  unsigned short SendPort() const { return sendPort; }

  // The installed link, or the idle one; never null. Not owned.
  static NetworkLink& Get();
  static void Install(NetworkLink* link);

 private:
  std::atomic<Mode> mode{kIdle};
  unsigned short receivePort = 0;
  unsigned short sendPort = 0;
};
