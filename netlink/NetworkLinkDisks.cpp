// The front panel's disk operations and shut-down as the network link meets them.
#include "netlink/NetworkLinkDisks.h"

namespace {

NetworkLinkDisks absentDisks;
NetworkLinkDisks* installedDisks = nullptr;

}  // namespace

NetworkLinkDisks& NetworkLinkDisks::Get() {
  return installedDisks != nullptr ? *installedDisks : absentDisks;
}

void NetworkLinkDisks::Install(NetworkLinkDisks* disks) { installedDisks = disks; }
