// The host computer's own network settings. The volume manager owns the one
// instance (FileSystem::NetSettings).
#pragma once

class NetInterface {
 public:
  NetInterface() = default;
  ~NetInterface() = default;
  NetInterface(NetInterface const&) = delete;
  NetInterface& operator=(NetInterface const&) = delete;
};
