#include "netlink/NetworkLinkDisks.h"

namespace {

NetworkLinkDisks absent;
NetworkLinkDisks* installed = nullptr;

}  // namespace

NetworkLinkDisks& NetworkLinkDisks::Get() { return installed != nullptr ? *installed : absent; }

void NetworkLinkDisks::Install(NetworkLinkDisks* disks) { installed = disks; }
