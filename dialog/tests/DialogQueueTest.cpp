// The producers' side of the dialog manager, with no loop draining the
// queues.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/RTXRuntimeFixture.h"
#include "dialog/frame/DialogManager.h"

namespace {

// SetUp only constructs the manager and nothing here starts it, so whatever a test queues stays
// there to be counted or received.
class DialogQueueTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    manager = new DialogManager;
  }
  // The manager goes before the runtime it was built on, the reverse of SetUp.
  void TearDown() override {
    delete manager;
    RuntimeTest::TearDown();
  }
  DialogManager* manager = nullptr;
};

TEST_F(DialogQueueTest, WheelAndStripEventsHaveLimitsKeysDoNot) {
  EXPECT_EQ(theDialogManager, manager);
  MorvuEvent const wheel(MorvuEvent::kWheel, 0, 10, 1);
  MorvuEvent const strip(MorvuEvent::kStrip, 1, 99, 0);
  // The limit is compared with all waiting entries, not with those of one type: after seven wheel
  // events one strip event still fits, and the eighth entry closes the queue to strips but not to
  // the wheel.
  for (int i = 0; i < 7; i++) ASSERT_EQ(manager->QueueEvent(wheel, DialogManager::kWheelLimit), 1);
  EXPECT_EQ(manager->QueueEvent(strip, DialogManager::kStripLimit), 1);
  EXPECT_EQ(manager->QueueEvent(strip, DialogManager::kStripLimit), 0);  // 8 waiting
  for (int i = 8; i < 20; i++) ASSERT_EQ(manager->QueueEvent(wheel, DialogManager::kWheelLimit), 1);
  EXPECT_EQ(manager->QueueEvent(wheel, DialogManager::kWheelLimit), 0);
  // A limit of 0 means no limit, so this press goes in as entry 21 where a wheel event was just
  // refused.
  EXPECT_EQ(manager->QueueEvent(MorvuEvent(MorvuEvent::kPress, 99), 0), 1);
  EXPECT_EQ(RTXQueue::MessageCount(manager->ButtonQueue()), 21);
  EXPECT_EQ(manager->QueueFull(), 0);
  // These 107 releases bring the 21 waiting entries to 128, where QueueFull turns to 1.
  for (int i = 21; i < 128; i++) manager->QueueEvent(MorvuEvent(MorvuEvent::kRelease, 99), 0);
  EXPECT_EQ(manager->QueueFull(), 1);
}

// The queue record: type and button as 16 bits, words 3 and 4 whole, no
// text.
TEST_F(DialogQueueTest, QueueRecordLayout) {
  ASSERT_EQ(manager->QueueEvent(MorvuEvent(MorvuEvent::kWheel, 7, 0x12345678, 0xFFFFFFFE, "x"), 0),
            1);
  RTXMessage m;
  ASSERT_EQ(RTXQueue::ReceiveMessage(manager->ButtonQueue(), m, -1), 0);
  // The message is read as raw bytes, since the test fixes the offsets: type at 2, button at 4,
  // the two words at 8 and 12.
  unsigned char const* bytes = reinterpret_cast<unsigned char const*>(&m);
  uint16_t type;
  uint16_t button;
  uint32_t w3;
  uint32_t w4;
  std::memcpy(&type, bytes + 2, 2);
  std::memcpy(&button, bytes + 4, 2);
  std::memcpy(&w3, bytes + 8, 4);
  std::memcpy(&w4, bytes + 12, 4);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(button, 7);
  EXPECT_EQ(w3, 0x12345678u);
  EXPECT_EQ(w4, 0xFFFFFFFEu);
}

TEST_F(DialogQueueTest, FlushDropsWaitingTicksOnly) {
  RTXMessage tick{};
  ASSERT_EQ(manager->TimerQueue()->SendMessage(tick, 0), 0);
  ASSERT_EQ(manager->TimerQueue()->SendMessage(tick, 0), 0);
  // The press must outlive the flush, so a key already struck is not lost with the stale ticks.
  manager->QueueEvent(MorvuEvent(MorvuEvent::kPress, 99), 0);
  manager->FlushAllEvents();
  EXPECT_EQ(RTXQueue::MessageCount(manager->TimerQueue()), 0);
  EXPECT_EQ(RTXQueue::MessageCount(manager->ButtonQueue()), 1);
}

TEST_F(DialogQueueTest, CharactersForTheViewer) {
  struct Case {
    unsigned code;
    int character;
  };
  // Codes without a character give 0, as 52 and 600 do.
  for (Case c : {Case{119, 'A'}, Case{144, 'Z'}, Case{109, '0'}, Case{62, 30}, Case{99, 10},
                 Case{49, 9}, Case{107, 8}, Case{424, 11}, Case{52, 0}, Case{600, 0}})
    EXPECT_EQ(manager->CharFor(c.code), c.character) << c.code;
}

}  // namespace
