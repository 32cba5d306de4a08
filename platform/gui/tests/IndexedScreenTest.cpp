// The indexed screen: its space in the colour asked for, and its frame
// clock: a screen no one looks at waits many frame periods at a time, and
// its close still ends the wait at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/gui/IndexedScreen.h"

namespace indexed_screen_test {
using platform::gui::IndexedScreen;

// Every page of a space made, or made again, holds the colour asked for.
TEST(IndexedScreenTest, ASpaceIsMadeWhollyInItsColour) {
  IndexedScreen screen;
  struct Case {
    int width, height, pages;
    int colour;  // -1: the default
  };
  for (Case const c : {Case{64, 48, 2, -1}, Case{800, 600, 13, 255}, Case{32, 16, 3, 7}}) {
    ASSERT_TRUE(c.colour < 0
                    ? screen.SetSpace(c.width, c.height, c.pages)
                    : screen.SetSpace(c.width, c.height, c.pages, static_cast<uint8_t>(c.colour)));
    ASSERT_EQ(screen.Rows(), c.height * c.pages);
    uint8_t const want = c.colour < 0 ? 0 : static_cast<uint8_t>(c.colour);
    uint8_t const* const frame = screen.FrameBuffer();
    size_t const bytes = static_cast<size_t>(c.width) * c.height * c.pages;
    EXPECT_EQ(std::count(frame, frame + bytes, want), static_cast<long>(bytes)) << c.width;
  }
  EXPECT_FALSE(screen.SetSpace(0, 48, 2, 9));
}

TEST(IndexedScreenTest, AFreeRunningWaitLetsItsFramePeriodsPass) {
  IndexedScreen screen;
  ASSERT_TRUE(screen.SetSpace(64, 48, 2));
  screen.SetFramesPerRetrace(2);
  auto const started = std::chrono::steady_clock::now();
  ASSERT_TRUE(screen.WaitRetrace());
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));
  EXPECT_EQ(screen.FramesPassed(), 2);
  EXPECT_EQ(screen.Retraces(), 1u);
}

TEST(IndexedScreenTest, CloseEndsALongFreeRunningWaitAtOnce) {
  // Kept past a failed test: its waiter may still sleep in it.
  auto* owned = new IndexedScreen;
  IndexedScreen& screen = *owned;
  ASSERT_TRUE(screen.SetSpace(64, 48, 2));
  // A wait of ten minutes' frames, closed while it waits.
  screen.SetFramesPerRetrace(36000);
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = screen.WaitRetrace() ? 1 : 0; });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (screen.Waiting() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(screen.Waiting(), 1);
  screen.Close();
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (result.load() < 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(result.load(), 0) << "the wait outlasted the close";
  if (result.load() < 0) {
    waiter.detach();  // still asleep: the test has failed
    return;
  }
  waiter.join();
  EXPECT_EQ(screen.Retraces(), 0u);
  delete owned;
}

}  // namespace indexed_screen_test
