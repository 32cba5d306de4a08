// The CD player and the clip (sound-file) player as the network link meets them.
#include "netlink/NetworkLinkPlayers.h"

#include <cstdio>

namespace {

NetworkLinkPlayers absentPlayers;
NetworkLinkPlayers* installedPlayers = nullptr;

}  // namespace

void NetworkLinkPlayers::LastError(char* text, int size) {
  if (size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", "No CD player");
}

NetworkLinkPlayers& NetworkLinkPlayers::Get() {
  return installedPlayers != nullptr ? *installedPlayers : absentPlayers;
}

void NetworkLinkPlayers::Install(NetworkLinkPlayers* players) { installedPlayers = players; }
