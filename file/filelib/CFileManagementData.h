// One entry of a file-management list (the per-volume file lists and the
// copy, delete and burn lists of the volume manager).
#pragma once

#include "CDList.h"

class CFileManagementData : public CDListNode {
 public:
  CFileManagementData() = default;
  ~CFileManagementData() override = default;
};
