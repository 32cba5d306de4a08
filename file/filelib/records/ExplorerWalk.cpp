// Walks of an explorer's folder taken as one step.
#include "file/filelib/records/ExplorerWalk.h"

#include <cstring>

#include "RTXSemaphore.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"

namespace explorerwalk {

RTXSemaphore* WalkLock(MoDirExplorer const* explorer) {
  return explorer != nullptr && FileSystem::IsSCSI(explorer->DeviceID()) ? FileSystem::SyncSem()
                                                                         : nullptr;
}

std::vector<std::string> Names(MoDirExplorer* explorer, int kind) {
  std::vector<std::string> names;
  if (explorer == nullptr) return names;
  RTXSemaphoreBlock walk(WalkLock(explorer));
  if (explorer->SelectFirstFile(kind) != 0) return names;
  do {
    char* name = nullptr;
    explorer->GetSelectionName(name);
    if (name == nullptr || name[0] == 0 || std::strcmp(name, ".") == 0) continue;
    names.emplace_back(name);
  } while (explorer->SelectNextFile(kind, false) == 0);
  return names;
}

}  // namespace explorerwalk
