// The disk family's server logins and the folders they end in.
#include "dialog/disk/DiskServerLogins.h"

#include "dialog/disk/SavePickers.h"
#include "dialog/frame/DialogManager.h"
#include "file/filelib/records/MoDirExplorer.h"

MORVU_SERVER_LOGIN_PAIR_STEPS(ServerSaveCFTRecoveryFiles,
                              return new SaveCFTExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerSaveDebug, return new SaveDebugExploreDirDialog(explorer, pop))
