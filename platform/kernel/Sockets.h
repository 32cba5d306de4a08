// What the system asks of the host's network beside its own sockets (those
// are the runtime's socket class, Utilities/RTXSocket.h): the adapter the
// recorder is reached through.
#pragma once

#include <string>

namespace platform::sockets {

struct Adapter {
  std::string name;
  std::string address;  // dotted IPv4
  std::string mac;      // "xxxx.xxxx.xxxx", empty when the host gives none
};

// The first adapter with an IPv4 address that is not the loopback. False
// when the host's list cannot be read; adapter->name empty when none is up.
bool FirstAdapter(Adapter* adapter);

}  // namespace platform::sockets
