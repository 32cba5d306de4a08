// The server logins of the export family's network-drive operations: the
// export, the import and the templates' export and imports; each ends in
// its folder on the server.
#pragma once

#include "dialog/frame/ServerLogin.h"

MORVU_SERVER_LOGIN_PAIR(ServerExport)
MORVU_SERVER_LOGIN_PAIR(ServerImport)
MORVU_SERVER_LOGIN_PAIR(ServerExportTemplates)
MORVU_SERVER_LOGIN_PAIR(ServerImportProjectTemplates)
MORVU_SERVER_LOGIN_PAIR(ServerImportFileNameTemplates)
