// The export family's server logins and the folders they end in.
#include "dialog/export/ExportServerLogins.h"

#include "dialog/export/ExportPickers.h"
#include "dialog/frame/DialogManager.h"
#include "file/filelib/records/MoDirExplorer.h"

MORVU_SERVER_LOGIN_PAIR_STEPS(ServerExport,
                              return new ExportExploreDirDialog(explorer, pop, true, true))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerImport, return new ImportExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerExportTemplates,
                              return new ExportTemplatesExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerImportProjectTemplates,
                              return new ImportProjectTemplatesExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerImportFileNameTemplates,
                              return new ImportFileNameTemplatesExploreDirDialog(explorer, pop))
