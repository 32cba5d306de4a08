// One command to a simulated SCSI target as the bus sends it, its data
// read into (or taken from) a test's buffer.
#pragma once

#include <vector>

#include "sim/scsi/ScsiTarget.h"

namespace testsupport {

// The target's status.
inline int TargetCommand(sim::ScsiTarget& target, std::vector<unsigned char> cdb,
                         std::vector<unsigned char>* data) {
  sim::ScsiTarget::Request r;
  r.cdb = cdb.data();
  r.cdbLength = static_cast<int>(cdb.size());
  r.data = data->data();
  r.length = data->size();
  return target.Execute(r);
}

}  // namespace testsupport
