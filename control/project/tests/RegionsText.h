// A track's regions as one line of text, for the project suites' checks.
#pragma once

#include <string>

#include "model/Region.h"
#include "model/RegionList.h"

namespace projecttest {

// "start:file:offset:length " per region: start (from origin) and length in
// units of unit samples, the file offset (only with offsets) in samples.
inline std::string RegionsText(RegionList const* list, long long origin, long long unit,
                               bool offsets) {
  std::string out;
  for (RegionList::Position p = list != nullptr ? list->GetHeadPosition() : nullptr;
       p != nullptr;) {
    Region const* r = list->GetNext(p);
    out += std::to_string((r->StartSample().Sample() - origin) / unit) + ":" +
           std::to_string(r->File().ID()) + ":";
    if (offsets) out += std::to_string(r->FileOffset().Sample()) + ":";
    out += std::to_string(r->Length().Sample() / unit) + " ";
  }
  return out;
}

}  // namespace projecttest
