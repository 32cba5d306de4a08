#include "netlink/NetworkLinkDisks.h"

namespace {

NetworkLinkDisks absentDisks;
NetworkLinkDisks* installedDisks = nullptr;

}  // namespace

NetworkLinkDisks& NetworkLinkDisks::Get() {
  return installedDisks != nullptr ? *installedDisks : absentDisks;
}

void NetworkLinkDisks::Install(NetworkLinkDisks* disks) { installedDisks = disks; }
