// A region list its holder owns: destroyed with its regions, the holder's
// pointer left empty first (so nothing reaches a list being destroyed).
#pragma once

#include "model/RegionList.h"

namespace model_lists {

inline void Destroy(RegionList*& list) {
  RegionList* const doomed = list;
  list = nullptr;
  if (doomed == nullptr) return;
  doomed->DestroyAll();
  delete doomed;
}

}  // namespace model_lists
