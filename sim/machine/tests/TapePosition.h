// Where a tape drive on the bus says its tape stands, as one check.
#pragma once

#include <gtest/gtest.h>

#include "file/scsi/SCSI.h"

namespace scsibus {

inline ::testing::AssertionResult TapeAt(unsigned id, unsigned char partition,
                                         unsigned long block) {
  unsigned char p = 0xFF;
  unsigned long b = ~0ul;
  if (int const e = SCSI::GetTapePosition(id, &p, &b); e != 0)
    return ::testing::AssertionFailure() << "tape " << id << ": position failed, " << e;
  if (p != partition || b != block)
    return ::testing::AssertionFailure() << "tape " << id << " at partition " << int(p) << " block "
                                         << b << ", not " << int(partition) << " " << block;
  return ::testing::AssertionSuccess();
}

}  // namespace scsibus
