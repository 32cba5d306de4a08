// The server logins of the disk family's network-drive saves: the
// record-recovery files and the debug log; each ends in its destination
// folder on the server.
#pragma once

#include "dialog/frame/ServerLogin.h"

MORVU_SERVER_LOGIN_PAIR(ServerSaveCFTRecoveryFiles)
MORVU_SERVER_LOGIN_PAIR(ServerSaveDebug)
