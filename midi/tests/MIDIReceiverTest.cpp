// The MIDI input byte by byte: quarter frames assembled into times with
// their continuity, the trigger, and MMC messages split into queued commands,
// with the malformed input a MIDI line brings.
#include <gtest/gtest.h>

#include "Drivers/sync/SMPTE.h"
#include "MidiFixture.h"
#include "RTXTimer.h"
#include "model/Prefs.h"

namespace miditest {
namespace {

using ReceiverTest = MidiTest<controltest::ControllerTest>;

TEST_F(ReceiverTest, QuarterFramesMakeATimeInEitherOrder) {
  // Seven pieces are no time yet; the eighth completes it.
  Feed({0xF1, 0x04, 0xF1, 0x10, 0xF1, 0x23, 0xF1, 0x30, 0xF1, 0x42, 0xF1, 0x50, 0xF1, 0x61});
  EXPECT_EQ(Current(), "00:00:00:00");
  Feed({0xF1, 0x72});
  EXPECT_EQ(Current(), "01:02:03:04");
  SMPTE read(9, 9, 9, 9, 9, 1);
  MIDIReceiver::GetMTCInTime(&read);
  EXPECT_EQ(read.GetHours(), 1);
  EXPECT_EQ(read.GetMinutes(), 2);
  EXPECT_EQ(read.GetSeconds(), 3);
  EXPECT_EQ(read.GetFrames(), 4);
  EXPECT_EQ(read.GetSubFrames(), 0);
  EXPECT_EQ(read.GetRate(), 1) << "the rate is the caller's";

  // Backward: piece 0 completes the time, and it is the time of the pieces.
  FeedTime(23, 59, 58, 29, 3, false);
  EXPECT_EQ(Current(), "23:59:58:29");
}

TEST_F(ReceiverTest, AGapOrAWrongOrderAbandonsTheSequence) {
  FeedTime(1, 0, 0, 0, 1, true);
  ASSERT_EQ(Current(), "01:00:00:00");
  // Piece 3 is missing: the sequence is abandoned and piece 7 only starts a
  // falling one.
  Feed({0xF1, 0x02, 0xF1, 0x10, 0xF1, 0x20, 0xF1, 0x40, 0xF1, 0x50, 0xF1, 0x60, 0xF1, 0x72});
  EXPECT_EQ(Current(), "01:00:00:00");
  // Pieces out of order, then a repeated piece.
  Feed({0xF1, 0x04, 0xF1, 0x20, 0xF1, 0x10, 0xF1, 0x30, 0xF1, 0x30});
  EXPECT_EQ(Current(), "01:00:00:00");
  // A fresh piece 0 starts again and the next whole sequence counts.
  FeedTime(1, 0, 0, 6, 1, true);
  EXPECT_EQ(Current(), "01:00:00:06");
}

TEST_F(ReceiverTest, RealTimeBytesAndRunningStatus) {
  // Clock and active sensing between F1 and its data byte change nothing.
  int const pieces[8] = {0x08, 0x10, 0x25, 0x31, 0x4A, 0x52, 0x67, 0x71};
  for (int p : pieces) Feed({0xF1, 0xF8, 0xFE, p});
  EXPECT_EQ(Current(), "23:42:21:08");
  // A quarter frame has no running status: data bytes after it are ignored,
  // as are data bytes of channel messages and of an undefined status.
  Feed({0xF1, 0x00, 0x10, 0x22, 0x90, 0x40, 0x7F, 0x41, 0x00, 0xF4, 0x11, 0xF5, 0x12});
  for (int i = 1; i < 8; ++i) Feed({0xF1, (i << 4)});
  EXPECT_EQ(Current(), "00:00:00:00");
  EXPECT_TRUE(Drain().empty());
}

TEST_F(ReceiverTest, LineErrorsAreCountedAndTheirBytesDropped) {
  receiver->ReceiveWord(0x04F1);  // parity
  receiver->ReceiveWord(0x0872);  // framing
  receiver->ReceiveWord(0x82F1);  // ring overflow with a slow interrupt
  receiver->ReceiveWord(0x4172);  // an unknown status bit with the good one
  EXPECT_EQ(receiver->Errors()->Count(ErrorTimer::kParity), 1u);
  EXPECT_EQ(receiver->Errors()->Count(ErrorTimer::kFraming), 1u);
  EXPECT_EQ(receiver->Errors()->Count(ErrorTimer::kSlowTask), 1u);
  EXPECT_EQ(receiver->Errors()->Count(ErrorTimer::kSlowISR), 1u);
  EXPECT_EQ(receiver->Errors()->Count(ErrorTimer::kUnknown), 1u);
  EXPECT_EQ(MIDIReceiver::status_byte, 0) << "no byte of them reached the parser";
}

// Successive times at a rate: whether the continuity count keeps rising.
TEST_F(ReceiverTest, ContinuityAcrossTheSecond) {
  struct Step {
    int rate;
    int s1, f1, s2, f2;
    bool forward;
    bool good;
  } const steps[] = {
      {0, 0, 22, 1, 0, true, true},  {0, 0, 22, 1, 1, true, false},  {0, 0, 23, 1, 1, true, true},
      {1, 0, 23, 1, 0, true, true},  {1, 0, 24, 1, 1, true, true},   {1, 0, 22, 1, 0, true, false},
      {2, 0, 28, 1, 0, true, true},  {2, 0, 29, 1, 1, true, true},   {2, 0, 27, 1, 0, true, false},
      {3, 0, 28, 1, 2, true, true},  {3, 0, 29, 1, 3, true, true},   {3, 0, 29, 1, 2, true, false},
      {0, 1, 0, 0, 22, false, true}, {1, 1, 1, 0, 24, false, true},  {0, 1, 0, 0, 21, false, false},
      {1, 5, 10, 5, 12, true, true}, {1, 5, 10, 5, 13, true, false}, {1, 5, 10, 7, 10, true, false},
  };
  for (Step const& s : steps) {
    SCOPED_TRACE(testing::Message() << "rate " << s.rate << " " << s.s1 << ":" << s.f1 << " -> "
                                    << s.s2 << ":" << s.f2);
    MIDIReceiver::ResetReader();
    MIDIReceiver::SetMTCInRate(s.rate);
    // Two earlier times set the direction, so that only the step under test counts.
    int const back = s.forward ? -2 : 2;
    auto earlier = [&](int k) {
      long const frame = s.s1 * 30L + s.f1 + k * back;
      FeedTime(10, 0, static_cast<int>(frame / 30), static_cast<int>(frame % 30), 1, s.forward);
    };
    int const fps = s.rate == 0 ? 24 : s.rate == 1 ? 25 : 30;
    auto at = [&](int sec, int fr) { FeedTime(10, 0, sec, fr, 1, s.forward); };
    if (s.f1 + 2 * back >= 0 && s.f1 + 2 * back < fps) {
      at(s.s1, s.f1 + 2 * back);
      at(s.s1, s.f1 + back);
    } else {
      earlier(0);
    }
    at(s.s1, s.f1);
    MIDIReceiver::ResetConsecutiveFramesCount();
    long const before = MIDIReceiver::ConsecutiveFramesCount();
    at(s.s2, s.f2);
    if (s.good) {
      EXPECT_EQ(MIDIReceiver::ConsecutiveFramesCount(), before + 1);
      EXPECT_EQ(MIDIReceiver::ConsecutiveFrameErrors(), 0);
      EXPECT_EQ(MIDIReceiver::IsMTCInPlaying(), 1);
      EXPECT_EQ(MIDIReceiver::IsMTCInForward(), s.forward ? 1 : 0);
    } else {
      EXPECT_LT(MIDIReceiver::ConsecutiveFramesCount(), 0);
      EXPECT_EQ(MIDIReceiver::ConsecutiveFrameErrors(), -1);
      EXPECT_EQ(MIDIReceiver::IsMTCInPlaying(), 0) << "a break stands the direction";
    }
  }
}

TEST_F(ReceiverTest, BreaksStayCountedUntilReset) {
  MIDIReceiver::SetMTCInRate(1);
  FeedTime(0, 0, 1, 0, 1, true);
  FeedTime(0, 0, 1, 2, 1, true);
  FeedTime(0, 0, 1, 4, 1, true);
  EXPECT_LT(MIDIReceiver::ConsecutiveFramesCount(), 0) << "the start from nothing is a break";
  MIDIReceiver::ResetConsecutiveFramesCount();
  FeedTime(0, 0, 1, 6, 1, true);
  ASSERT_EQ(MIDIReceiver::ConsecutiveFramesCount(), 1);
  FeedTime(0, 3, 0, 0, 1, true);  // a jump
  long const broken = MIDIReceiver::ConsecutiveFramesCount();
  EXPECT_LT(broken, 0);
  FeedTime(0, 3, 0, 2, 1, true);  // good again, yet the count stays negative
  EXPECT_LE(MIDIReceiver::ConsecutiveFramesCount(), broken);
  // An out-of-range time is kept as the current one but counted as a break.
  FeedTime(0, 3, 0, 31, 1, true);
  EXPECT_EQ(Current(), "00:03:00:31");
  EXPECT_TRUE(log->Has("MIDIReceiver: The MTC time is out of valid range!"));
  EXPECT_LT(MIDIReceiver::ConsecutiveFramesCount(), broken);
  MIDIReceiver::ResetConsecutiveFramesCount();
  EXPECT_EQ(MIDIReceiver::ConsecutiveFrameErrors(), 0);
}

TEST_F(ReceiverTest, TriggerLatchesTheTimeAfterAFrameStart) {
  MIDIReceiver::SetMTCTriggerState(1);
  FeedTime(2, 0, 0, 0, 1, true);  // armed: waits for a frame start
  EXPECT_EQ(MIDIReceiver::MTCIn_trigger_state.load(), 2);
  Feed({0xF1, 0x02});  // the frame start
  EXPECT_EQ(MIDIReceiver::MTCIn_trigger_state.load(), 3);
  EXPECT_EQ(MIDIReceiver::GetMTCTriggerHit(), 0);
  for (int p : {0x10, 0x20, 0x30, 0x40, 0x50, 0x62, 0x72}) Feed({0xF1, p});
  EXPECT_EQ(MIDIReceiver::GetMTCTriggerHit(), 1);
  EXPECT_EQ(MIDIReceiver::MTCIn_trigger_state.load(), 0);
  FeedTime(2, 0, 0, 4, 1, true);
  SMPTE latched;
  MIDIReceiver::GetLatchedMTCInTime(&latched);
  EXPECT_EQ(latched.GetHours(), 2);
  EXPECT_EQ(latched.GetFrames(), 2) << "the latched time stays while later ones arrive";
}

// ---- MMC ----

TEST_F(ReceiverTest, MMCOnlyForThisDeviceAndWhileEnabled) {
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});
  EXPECT_TRUE(Drain().empty()) << "MMC starts disabled";
  receiver->EnableMMC(1);
  EXPECT_TRUE(log->Has("Starting MMC"));
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});  // all call
  Feed({0xF0, 0x7F, 0x12, 0x06, 0x02, 0xF7});  // another device
  Feed({0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7});  // non-real-time
  Feed({0xF0, 0x7F, 0x7F, 0x07, 0x02, 0xF7});  // an MMC response, not a command
  controller->Prefs()->MidiID(0x12);
  Feed({0xF0, 0x7F, 0x12, 0x06, 0x03, 0xF7});  // now it is ours
  controller->Prefs()->MidiID(0);
  Feed({0xF0, 0x7F, 0x00, 0x06, 0x02, 0xF7});  // device 0 never is
  EXPECT_EQ(Drain(), (std::vector<Queued>{{0x01, {}}, {0x03, {}}}));
  receiver->EnableMMC(0);
  EXPECT_TRUE(log->Has("Disabling MMC"));
  controller->Prefs()->MidiID(127);
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});
  EXPECT_TRUE(Drain().empty());
}

TEST_F(ReceiverTest, MMCMessagesSplitIntoCommands) {
  receiver->EnableMMC(1);
  // LOCATE with its six bytes, then PLAY, between padding zeros and a clock byte.
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x21, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x02, 0xF7});
  EXPECT_EQ(Drain(),
            (std::vector<Queued>{{0x44, {0x01, 0x21, 0x00, 0x00, 0x00, 0x00}}, {0x02, {}}}));
  // Handshaking ends the message; commands before it stand.
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x01, 0x7C, 0x02, 0xF7});
  EXPECT_EQ(Drain(), (std::vector<Queued>{{0x01, {}}}));
  EXPECT_TRUE(log->Has("Ignore MMC handshaking: 7c"));
}

TEST_F(ReceiverTest, MalformedMMCIsDropped) {
  receiver->EnableMMC(1);
  // A count byte of F7, and data cut short by F7.
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x44, 0xF7});
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x05, 0x44, 0x06, 0x01, 0x21, 0xF7});
  EXPECT_EQ(Drain(), (std::vector<Queued>{{0x05, {}}}));
  EXPECT_TRUE(log->Has("End of MMC 44 with no additional data bytes"));
  EXPECT_TRUE(log->Has("End of MMC 44 after 2 of 6 bytes"));
  // A message cut off by another status byte is abandoned: a stray F7 later
  // does not carry it out, and an empty message does not repeat the last.
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x02, 0x90, 0x40, 0x40, 0xF7});
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7, 0xF0, 0xF7});
  EXPECT_EQ(Drain(), (std::vector<Queued>{{0x01, {}}}));
  // Too long for the buffer: parsed as far as it goes, the LOCATE whose data
  // fell off the end dropped.
  std::vector<int> longer = {0xF0, 0x7F, 0x7F, 0x06};
  for (int i = 0; i < 57; ++i) longer.push_back(0x00);
  for (int b : {0x05, 0x44, 0x06, 0x01, 0x21, 0x00, 0x00, 0x00, 0x00, 0x02, 0xF7})
    longer.push_back(b);
  for (int b : longer) receiver->ReceiveByte(static_cast<unsigned char>(b));
  EXPECT_EQ(Drain(), (std::vector<Queued>{{0x05, {}}}));
}

TEST_F(ReceiverTest, AFullQueueDropsTheCommand) {
  receiver->EnableMMC(1);
  for (int i = 0; i < MIDIMachineControl::kQueueSize; ++i)
    Feed({0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7});
  Feed({0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x21, 0x00, 0x00, 0x00, 0x00, 0xF7});
  EXPECT_TRUE(log->Has("MIDI Machine Control Queue Not Responding."));
  EXPECT_TRUE(log->Has("511 MIDI Machine Control commands queued"));
  std::vector<Queued> const all = Drain();
  EXPECT_EQ(all.size(), static_cast<size_t>(MIDIMachineControl::kQueueSize));
  EXPECT_EQ(all.back(), (Queued{0x02, {}}));
}

}  // namespace
}  // namespace miditest
