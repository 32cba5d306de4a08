// The folders of the backup chains: where a backup goes, and where the backups are.
#include "dialog/archive/BackupPickers.h"

#include "dialog/archive/BackupWizard.h"
#include "dialog/archive/RestoreDialogs.h"
#include "dialog/frame/DialogManager.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "dialog/frame/Shorthands.h"

// Turns the folder picked in the explorer into the next step of a backup, restore, delete or
// recovery. Every Accept first refuses a missing explorer or a directory error, because the steps
// behind it use the explorer at once. A backup goes on to the project choice only if the folder is
// writable. The other three share BackupsFolder, which differs between them in the screen it opens
// and in its logging.
BackupExploreDirDialog::BackupExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, true, true) {}

int BackupExploreDirDialog::Accept() {
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  if (!WritableFolder("BackupExploreDirDialog", "  CAN'T BACKUP  ")) return Continue();
  theDialogManager->PushDialog(new BackupChoiceDialog(PopLevels() + 1));
  return Continue();
}

namespace {

// The restore, delete and recover folders: a data-set folder is left for
// the folder that holds it, and the chain goes on from there.
template <class NextStep>
int BackupsFolder(ExploreDirDialog* picker, MoDirExplorer* explorer, char const* who,
                  bool logTwice) {
  LogAccept(explorer, who);
  // Backing out of a data-set folder comes before the base class accepts, so that the folder
  // holding the backups is the one accepted.
  picker->BackOutOfBackups(1);
  explorer->InitSave();
  // The call names the base class on purpose. A plain picker->Accept() would dispatch to the
  // derived override, which calls this function again without end.
  if (picker->ExploreDirDialog::Accept() < 0) return picker->Continue();
  // Recovery logs the folder a second time, so the log shows it both as picked and after backing
  // out.
  if (logTwice) LogAccept(explorer, who);
  theDialogManager->PushDialog(new NextStep(picker->PopLevels() + 1));
  return picker->Continue();
}

}  // namespace

RestoreExploreDirDialog::RestoreExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, false, true) {}

int RestoreExploreDirDialog::Accept() {
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  return BackupsFolder<RestoreChoiceDialog>(this, explorer, "RestoreExploreDirDialog", false);
}

DiscardFileExploreDirDialog::DiscardFileExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, false, true) {}

int DiscardFileExploreDirDialog::Accept() {
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  return BackupsFolder<DiscardDataSetsDialog>(this, explorer, "DiscardFileExploreDirDialog", false);
}

SalvageFileExploreDirDialog::SalvageFileExploreDirDialog(MoDirExplorer* explorer, int popLevels)
    : ExploreDirDialog(explorer, popLevels, false, true) {}

int SalvageFileExploreDirDialog::Accept() {
  if (explorer == nullptr || dirErr != 0) return Message(" NO DISK FOUND  ", nullptr, 1);
  return BackupsFolder<SalvageDataSetsDialog>(this, explorer, "SalvageFileExploreDirDialog", true);
}
