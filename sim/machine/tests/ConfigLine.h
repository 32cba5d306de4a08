// The machine.ini lines of one device, parsed as the tests' tables of cases
// expect them to be.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/machine/Machine.h"

namespace sim {

// The text parsed when `ok`, refused otherwise; a refusal names the line
// after the section's header ("line 2: ").
inline ::testing::AssertionResult ParsedAs(std::string const& text, bool ok,
                                           MachineConfig* config) {
  std::string error;
  if (MachineConfig::Parse(text, config, &error) != ok)
    return ::testing::AssertionFailure() << (ok ? "refused: " : "taken: ") << error;
  if (!ok && error.rfind("line 2: ", 0) != 0)
    return ::testing::AssertionFailure() << "the refusal names no line 2: " << error;
  return ::testing::AssertionSuccess();
}

// Every case's text parsed or refused as the case says, and `check(config,
// case)` on what a taken one gives.
template <class Cases, class Check>
void ExpectParsedCases(Cases const& cases, Check check) {
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    MachineConfig config;
    ASSERT_TRUE(ParsedAs(c.text, c.ok, &config));
    if (c.ok) check(config, c);
  }
}

}  // namespace sim
