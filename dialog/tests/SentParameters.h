// The parameters a broadcasting master sends its slaves, kept for the
// settings tests to read. The link's sender is a plain function, so the
// list is one for the program: a test clears it before it looks.
#pragma once

#include <utility>
#include <vector>

#include "iface/MorvuLink.h"

namespace dialogtest {

inline std::vector<std::pair<int, unsigned long>> sentParameters;

inline MorvuLink::Sender const kParameterSender = [] {
  MorvuLink::Sender s;
  s.parameter = [](int id, unsigned long value) { sentParameters.emplace_back(id, value); };
  return s;
}();

// Whether the slaves were sent the parameter with that value.
inline bool SentToSlaves(int id, unsigned long value) {
  for (auto const& p : sentParameters)
    if (p.first == id && p.second == value) return true;
  return false;
}

}  // namespace dialogtest
