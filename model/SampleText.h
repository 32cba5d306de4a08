// A sample number as the logs print it (%llx, the bias included).
#pragma once

#include "SampleNumber.h"

inline unsigned long long U(SampleNumber s) { return static_cast<unsigned long long>(s.Sample()); }
