// The shared base of every test program: after each test the process is put
// back as it was when the program started (clock, working directory,
// environment, file-size limit), and every restorer a test file registered
// runs. Tests run whole and in any order must not see each other's state.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

namespace testsupport {

// Runs after every test, last registered first. A test file registers the
// process-wide state of the layers it tests (a registry, a table) with a
// namespace-scope AtEachTestEnd object.
class AtEachTestEnd {
 public:
  explicit AtEachTestEnd(std::function<void()> restore);
};

// Runs body in a child process (a fresh run of this program that runs only
// the current test, its fixture set up anew) and fails the test unless the
// child ran without a failure. For tests that change what a process cannot
// take back, such as lowering the hard file-size limit. The body is a
// braced block, run in the test body; the child's fixture is torn down before the child exits.
#define MORVU_IN_CHILD_PROCESS(...)                          \
  do {                                                       \
    auto morvuChildBody = [&]() __VA_ARGS__;                 \
    GTEST_FLAG_SET(death_test_style, "threadsafe");          \
    EXPECT_EXIT(                                             \
        {                                                    \
          morvuChildBody();                                  \
          TearDown();                                        \
          ::_exit(::testing::Test::HasFailure() ? 1 : 0);    \
        },                                                   \
        ::testing::ExitedWithCode(0), "")                    \
        << "the child process failed (its output is above)"; \
  } while (0)

}  // namespace testsupport
