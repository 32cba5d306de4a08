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
