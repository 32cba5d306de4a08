// The folders the debug logs and the record-recovery files are saved into.
#pragma once

#include "dialog/frame/ExploreDialogs.h"

// The folder the debug logs are saved into: ENTER names them next. A
// mounted audio disk takes none.
class SaveDebugExploreDirDialog : public ExploreDirDialog {
 public:
  SaveDebugExploreDirDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreDirDialog(explorer, popLevels, true, true) {}
  int Accept() override;
};

// The folder the record-recovery files are zipped into for support, or a
// blank disc they are staged for. The copy list holds the files.
class SaveCFTExploreDirDialog : public ExploreDirDialog {
 public:
  SaveCFTExploreDirDialog(MoDirExplorer* explorer, int popLevels)
      : ExploreDirDialog(explorer, popLevels, true, true) {}
  int Accept() override;
  int Tick() override;
};
