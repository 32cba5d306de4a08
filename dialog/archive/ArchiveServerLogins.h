// The server logins of the archive family's network-drive operations: the
// file browser, the disc image, the burn, the backup, the restore and the
// recovery of backup files; each ends in its folder or file picker on the
// server.
#pragma once

#include "dialog/frame/ServerLogin.h"

MORVU_SERVER_LOGIN_PAIR(ServerBrowseFile)
MORVU_SERVER_LOGIN_PAIR(ServerMakeImage)
MORVU_SERVER_LOGIN_PAIR(ServerBurn)
MORVU_SERVER_LOGIN_PAIR(ServerBackup)
MORVU_SERVER_LOGIN_PAIR(ServerRestore)
MORVU_SERVER_LOGIN_PAIR(ServerDiscardFile)
MORVU_SERVER_LOGIN_PAIR(ServerSalvageFile)

// The network drive mounted under "    MOUNTING    ": true when it is.
// Otherwise *result ends the step: a server address that is none told (the
// message closes `messagePop` levels), or the first screen of the login
// pair `login` makes pushed over the step.
bool NetworkDriveMounted(Dialog* step, Dialog* (*login)(int popLevels), int* result,
                         int messagePop);
template <class Login>
bool NetworkDriveMounted(Dialog* step, int* result, int messagePop = 1) {
  return NetworkDriveMounted(
      step, [](int popLevels) -> Dialog* { return new Login(0, popLevels); }, result, messagePop);
}
