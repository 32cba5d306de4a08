#include "netlink/NetworkLinkPlayers.h"

#include <cstdio>

namespace {

NetworkLinkPlayers absent;
NetworkLinkPlayers* installed = nullptr;

}  // namespace

void NetworkLinkPlayers::LastError(char* text, int size) {
  if (size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", "No CD player");
}

NetworkLinkPlayers& NetworkLinkPlayers::Get() { return installed != nullptr ? *installed : absent; }

void NetworkLinkPlayers::Install(NetworkLinkPlayers* players) { installed = players; }
