// The base of the progress objects that long transfers (volume and file
// copies, tape and disk backup and restore) report to after each step.
//
// The transfer gives the blocks it moved and the microseconds the step took;
// the reporter keeps the totals, the rate and the estimate of the time left,
// and hands the estimate (and, within one file, a percentage) to its
// subclass. A subclass shows them and stops the transfer by returning a
// non-zero status (32 "User cancelled" when an archive is aborted), which the
// transfer passes back up.
#pragma once

#include <atomic>
#include <cstdint>

class DirEntry;

class ProgressReporter {
 public:
  // The fastest transfer we expect, in blocks per second: it bounds the time
  // per block from below.
  static constexpr uint32_t kDefaultMaxRate = 35000;

  ProgressReporter();
  ProgressReporter(ProgressReporter const&) = delete;
  ProgressReporter& operator=(ProgressReporter const&) = delete;

  // 1
  virtual ~ProgressReporter();
  // 2: clears the counters; the maximum rate stays.
  virtual void Reset();
  // 3: shows the estimate of the time left in microseconds.
  virtual int Report(long long remaining);
  // 4: a step of the whole transfer.
  virtual int Report(unsigned long blocks, long long microseconds);
  // 5: shows how far one file has come.
  virtual int Report(DirEntry const* entry, int percent);
  // 6: a step within one file of fileTotal units, fileDone of them done.
  virtual int Report(unsigned long fileTotal, DirEntry const* entry, unsigned int blocks,
                     unsigned int fileDone, long long microseconds);

  // Adds a step to the totals and returns the new estimate of the time left.
  long long CalcThruput(unsigned long blocks, long long microseconds);
  // 100 once done reaches total (also for a total of 0).
  static int Percent(unsigned int done, unsigned int total);

  void TotalBlocks(unsigned long blocks) { totalBlocks = static_cast<uint32_t>(blocks); }
  unsigned long TotalBlocks() const { return totalBlocks.load(); }
  unsigned long BlockCount() const { return blockCount.load(); }

 protected:
  // The transfer's task counts, the dialog task shows the counts.
  std::atomic<uint32_t> totalBlocks{0};  // the blocks the whole transfer moves
  std::atomic<uint32_t> blockCount{0};   // blocks so far
  int64_t timeSoFar = 0;                 // microseconds so far
  int64_t timeRemaining = 0;             // the last estimate, microseconds
  int32_t rate = 0;                      // the last step's rate (twice blocks per second)
  uint32_t maxRate = kDefaultMaxRate;
};
