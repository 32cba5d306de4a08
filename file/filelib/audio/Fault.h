// The counts of one volume check, and whether it repairs what it finds.
// Each Inc adds to its own count and to the total, so the total is always
// the sum of the four.
#pragma once

#include <cstdint>

class Fault {
 public:
  explicit Fault(int repair) : repairFlag(repair) {}

  int RepairFlag() const { return repairFlag; }
  int TotalCount() const { return total; }
  // Chains that run into a cluster already claimed.
  int CrossCount() const { return cross; }
  // Clusters or chains no entry claims, and invalid table values.
  int StrayCount() const { return stray; }
  // Files whose chain and size disagree.
  int TruncCount() const { return trunc; }
  // Broken entries.
  int OtherCount() const { return other; }

  void IncCrossCount() { ++cross, ++total; }
  void IncStrayCount() { ++stray, ++total; }
  void IncTruncCount() { ++trunc, ++total; }
  void IncOtherCount() { ++other, ++total; }

 private:
  int32_t repairFlag;
  int32_t total = 0;
  int32_t cross = 0;
  int32_t stray = 0;
  int32_t trunc = 0;
  int32_t other = 0;
};
