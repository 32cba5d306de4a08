// The base of the progress reports of long transfers (volume and file copies, tape and disk work).
#include "file/filelib/records/ProgressReporter.h"

#include <limits>

ProgressReporter::ProgressReporter() = default;

ProgressReporter::~ProgressReporter() = default;

void ProgressReporter::Reset() {
  totalBlocks = 0;
  blockCount = 0;
  timeSoFar = 0;
  timeRemaining = 0;
  rate = 0;
}

int ProgressReporter::Report(long long) { return 0; }

int ProgressReporter::Report(unsigned long blocks, long long microseconds) {
  long long const remaining = CalcThruput(blocks, microseconds);
  return Report(remaining);
}

int ProgressReporter::Report(DirEntry const*, int) { return 0; }

int ProgressReporter::Report(unsigned long fileTotal, DirEntry const* entry, unsigned int blocks,
                             unsigned int fileDone, long long microseconds) {
  long long const remaining = CalcThruput(blocks, microseconds);
  int const status = Report(remaining);
  if (status != 0) return status;
  return Report(entry, Percent(fileDone, static_cast<unsigned int>(fileTotal)));
}

long long ProgressReporter::CalcThruput(unsigned long blocks, long long microseconds) {
  long long const t = microseconds < 2 ? 1 : microseconds;

  // A large step that took no measurable time would overflow the rate; it
  // stays at the largest value instead of turning negative.
  long long const perSecond = static_cast<long long>(blocks) * 1000000LL / t;
  long long const twice = perSecond > std::numeric_limits<int32_t>::max() / 2
                              ? std::numeric_limits<int32_t>::max()
                              : 2 * perSecond;
  rate = static_cast<int32_t>(twice);

  uint32_t const count = blockCount += static_cast<uint32_t>(blocks);
  uint32_t const total = totalBlocks.load();
  timeSoFar += t;

  // Before the first block has moved the time so far stands for one block.
  int64_t const done = count == 0 ? 1 : count;
  int64_t perBlock = timeSoFar / done;
  int64_t const fastest = maxRate == 0 ? 0 : 1000000 / (2 * static_cast<int64_t>(maxRate));
  if (perBlock < fastest) perBlock = fastest;

  uint32_t const left = count < total ? total - count : 0;
  timeRemaining = perBlock * static_cast<int64_t>(left);
  return timeRemaining;
}

int ProgressReporter::Percent(unsigned int done, unsigned int total) {
  if (done >= total) return 100;
  if (total <= 0x100000) return static_cast<int>(done * 100 / total);
  // Scaled down so that the product stays within 32 bits.
  return static_cast<int>((done / 256) * 100 / (total / 256));
}
