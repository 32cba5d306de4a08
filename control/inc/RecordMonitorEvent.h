// An event of the record monitor, kept in the controller's list in the order
// of its sample position.
#pragma once

#include "SampleNumber.h"
#include "CDList.h"

class RecordMonitorEvent : public CDListNode {
 public:
  explicit RecordMonitorEvent(SampleNumber at) : sample(at) {}
  SampleNumber Sample() const { return sample; }

 private:
  SampleNumber sample;
};

// The difference of the two positions as a 32-bit value: positions that lie
// further apart than 2^31 samples (12 hours at 48 kHz) wrap.
int recordMonitorEventCmp(RecordMonitorEvent* a, RecordMonitorEvent* b);
