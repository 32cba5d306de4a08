// What the rest of the machine asks of the network link: its mode and
// whether it lets the state be saved now. The network link's task installs
// itself as theNetworkLink; without it the link is idle and never in the way.
#pragma once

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
  virtual void SelectIdleMode() { mode = kIdle; }
  virtual void SelectMasterMode() { mode = kMaster; }
  virtual void SelectSlaveMode() { mode = kSlave; }
  Mode CurrentMode() const { return mode; }
  unsigned short ReceivePort() const { return receivePort; }
  unsigned short SendPort() const { return sendPort; }

  // The installed link, or the idle one; never null. Not owned.
  static NetworkLink& Get();
  static void Install(NetworkLink* link);

 private:
  Mode mode = kIdle;
  unsigned short receivePort = 0;
  unsigned short sendPort = 0;
};
