// Regions that move onto a track of another disk group take their audio
// with them: one file map for the whole list, so that regions sharing a
// file share its copies too.
#include "engine/QD6.h"
#include "model/FileMap.h"
#include "model/RegionList.h"

void RegionList::BounceRegions(int source, int dest) {
  (void)source;
  if (theQD6 == nullptr) return;
  int const group = theQD6->Track2Group(dest);
  FileMap map(0);
  for (Position p = GetHeadPosition(); p != nullptr;) {
    Position const at = p;
    Region* const region = GetNext(p);
    map.CopyRegion(group, this, at, region);
  }
}
