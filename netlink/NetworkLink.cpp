#include "netlink/NetworkLink.h"

namespace {

NetworkLink idle;
NetworkLink* installed = nullptr;

}  // namespace

NetworkLink& NetworkLink::Get() { return installed != nullptr ? *installed : idle; }
void NetworkLink::Install(NetworkLink* link) { installed = link; }
