// The archive family's server logins and the pickers they end in.
#include "dialog/archive/ArchiveServerLogins.h"

#include "dialog/archive/BrowseDialogs.h"
#include "dialog/archive/BurnDialogs.h"
#include "dialog/archive/BackupPickers.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/Shorthands.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"

// Supplies the last steps of each server login: once explorer is there, the picker for that
// operation is created on it, with pop as its pop level. The file browser is the exception in that
// the explorer first gets the network device ID and the name "N"; the other pickers take the
// explorer as it comes. The pairs are declared in the header under the same names, so both lists
// must match.
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerBrowseFile, explorer->DeviceID(FileSystem::kNetworkID);
                              explorer->DeviceName("N");
                              return new BrowseFileDialog(explorer, pop, true, true))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerMakeImage, return new MakeImageExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerBurn, return new BurnExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerBackup, return new BackupExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerRestore, return new RestoreExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerDiscardFile,
                              return new DiscardFileExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerSalvageFile,
                              return new SalvageFileExploreDirDialog(explorer, pop))
