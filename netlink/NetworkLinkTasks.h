#pragma once

#include "RTXTask.h"

// The network link's packet receiver and transmitter. The remote-control
// protocol is not in this build: started, they end at once.
// Each waits for its body to end before it goes, so the body never runs on
// a half-destroyed task.
class NetworkLinkReceiver : public RTXTask {
 public:
  NetworkLinkReceiver();
  ~NetworkLinkReceiver() override;
  void Main() override {}
};

class NetworkLinkTransmitter : public RTXTask {
 public:
  NetworkLinkTransmitter();
  ~NetworkLinkTransmitter() override;
  void Main() override {}
};
