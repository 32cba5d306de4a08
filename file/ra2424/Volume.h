// The track library's volume base, as far as its lists need it: a hash node
// keyed by the volume's name. The volume layer builds on it.
#pragma once

#include "file/ra2424/TwHashTable.h"

class Volume : public TwStringHashNode {
 public:
  explicit Volume(const char* name) : TwStringHashNode(name) {}
  ~Volume() override {}
  const char* GetVolumeName() const { return GetName(); }
};
