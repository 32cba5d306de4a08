#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZString.h"

namespace z_string_thread_test {

namespace {

int Refs(ZString const& s) {
  return (reinterpret_cast<ZString::ZStringData const*>(s.StringData()) - 1)->nRefs;
}

// Copies of one shared string are made, changed and destroyed on several
// threads at once; the count must come back to exactly the one owner, and
// no thread may ever see another's change.
TEST(ZStringThreads, SharedBufferCountsStayRight) {
  ZString const original(
      "/boot/home/"
      "\xC3\xA9t\xC3\xA9"
      "/AUDIO/01234567.SND");
  std::string const text(original.StringData());
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::atomic<int> go{0};
  std::atomic<int> mismatches{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      go.fetch_add(1);
      while (go.load() < kThreads) {
      }
      std::vector<ZString> kept;
      for (int i = 0; i < kRounds; ++i) {
        ZString copy(original);
        ZString assigned;
        assigned = copy;
        kept.push_back(assigned);
        if (kept.size() > 16) kept.erase(kept.begin());
        if ((i + t) % 7 == 0) {
          // A write makes the buffer the copy's own.
          ZString changed(copy);
          changed.MakeUpper();
          changed += "!";
          if (changed.StringData() == original.StringData()) mismatches.fetch_add(1);
        }
        if ((i + t) % 11 == 0) {
          ZString trimmed(kept.front());
          trimmed.GetBuffer(0)[0] = 'X';
          trimmed.ReleaseBuffer();
        }
        if (std::string(copy.StringData()) != text) mismatches.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();

  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(Refs(original), 1);
  EXPECT_EQ(std::string(original.StringData()), text);
}

}  // namespace

}  // namespace z_string_thread_test
