// The folders of the backup chains: where a backup goes, and where the
// backups are that are restored, deleted or recovered.
#pragma once

#include "dialog/frame/ExploreDialogs.h"

// The folders of the backup chains: where a backup goes, and where the
// backups are that are restored, deleted or recovered. A data-set folder of
// a backup stands for the folder that holds it.
class BackupExploreDirDialog : public ExploreDirDialog {
 public:
  BackupExploreDirDialog(MoDirExplorer* explorer, int popLevels);
  int Accept() override;
};
class RestoreExploreDirDialog : public ExploreDirDialog {
 public:
  RestoreExploreDirDialog(MoDirExplorer* explorer, int popLevels);
  int Accept() override;
};
class DiscardFileExploreDirDialog : public ExploreDirDialog {
 public:
  DiscardFileExploreDirDialog(MoDirExplorer* explorer, int popLevels);
  int Accept() override;
};
class SalvageFileExploreDirDialog : public ExploreDirDialog {
 public:
  SalvageFileExploreDirDialog(MoDirExplorer* explorer, int popLevels);
  int Accept() override;
};
