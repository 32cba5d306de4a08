// What the rest of the machine asks of the network link: its mode.
#include "iface/NetworkLink.h"

namespace {

NetworkLink idle;
NetworkLink* installed = nullptr;

}  // namespace

NetworkLink& NetworkLink::Get() { return installed != nullptr ? *installed : idle; }
void NetworkLink::Install(NetworkLink* link) { installed = link; }

NetworkLink::NetworkLink(unsigned short receive, unsigned short send)
    : receivePort(receive), sendPort(send) {
  Install(this);
}

NetworkLink::~NetworkLink() {
  if (installed == this) installed = nullptr;
}
