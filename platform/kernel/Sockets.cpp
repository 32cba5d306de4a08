// What the system asks of the host's network beside its own sockets (those are the runtime's.
#include "platform/kernel/Sockets.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <cstdio>

namespace platform::sockets {

bool FirstAdapter(Adapter* adapter) {
  *adapter = Adapter{};
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, ip, sizeof ip);
    adapter->name = a->ifa_name;
    adapter->address = ip;
    break;
  }
  for (ifaddrs* a = list; !adapter->name.empty() && a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
    if (adapter->name != a->ifa_name) continue;
    auto const* ll = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
    if (ll->sll_halen < 6) break;
    unsigned char const* b = ll->sll_addr;
    char mac[20];
    std::snprintf(mac, sizeof mac, "%02x%02x.%02x%02x.%02x%02x", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
    adapter->mac = mac;
    break;
  }
  freeifaddrs(list);
  return true;
}

}  // namespace platform::sockets
