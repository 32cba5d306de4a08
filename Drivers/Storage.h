// The storage engine's class-wide settings that the file-system services
// read. The engine records the host ATAPI driver it opened; until then there
// is none.
#pragma once

class Storage {
 public:
  // The open descriptor of the host ATAPI device driver, negative when none.
  static int ATAPIDriver() { return atapiDriver; }
  static void SetATAPIDriver(int descriptor) { atapiDriver = descriptor; }
  // The ATAPI MMC-2 setting: whether an optical drive is connected to the
  // host (set when the storage engine is made; off until then).
  static bool UseATAPI_MMC2() { return useATAPI_MMC2; }
  static void UseATAPI_MMC2(bool on) { useATAPI_MMC2 = on; }
  // The most clusters one cluster request (copy, zero, backup, restore,
  // reverse, gain) may name; callers split longer runs.
  static int MaxClusters() { return kMaxClusters; }

 private:
  static constexpr int kMaxClusters = 32;
  static int atapiDriver;
  static bool useATAPI_MMC2;
};
