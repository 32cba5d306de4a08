// The clock, sync, parameter, machine-link and bandwidth commands: what each
// sets on the recorder, and a table of refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

#include "Drivers/sync/SMPTE.h"
#include "RTXTime.h"
#include "control/inc/ControllerBusy.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "netlink/tests/MncpCommands.h"
#include "netlink/tests/NetworkLinkFixture.h"

namespace netlinktest {
namespace {

// Commands here succeed with no Grant() call in the test bodies, so the base fixture must already
// have a master holding the grant. Without one, commands would come back as -1 rather than with
// the codes checked below.
class NetworkLinkSystemTest : public GrantedLinkTest {
 protected:
  // Packs three 32-bit fields in argument order: year, month, day for kSetDate and hour, minute,
  // second for kSetTime. Sending just two such fields is refused with code 4, as the table in the
  // last test shows.
  static Bytes Words(unsigned long a, unsigned long b, unsigned long c) {
    return Join({U32(a), U32(b), U32(c)});
  }
};

TEST_F(NetworkLinkSystemTest, TheClockIsSetByTimeAndDate) {
  // The clock is reached through static calls, not through the fixture, so the change would
  // outlive this test. The value read here is put back by the last line.
  tm saved{};
  RTXTime::GetCurrentTime(&saved);
  EXPECT_EQ(Command(kSetDate, Words(2030, 6, 15)), 0);
  EXPECT_EQ(Command(kSetDate, Words(2031, 2, 28)), 0);
  // Sent after the date on purpose: the checks below expect 28 February 2031 together with 23:59,
  // so setting the time must leave the date alone.
  EXPECT_EQ(Command(kSetTime, Words(23, 59, 58)), 0);
  tm now{};
  RTXTime::GetCurrentTime(&now);
  // A tm counts years from 1900 and months from 0, so 2031 reads as 131 and February as 1.
  EXPECT_EQ(now.tm_year, 131);
  EXPECT_EQ(now.tm_mon, 1);
  EXPECT_EQ(now.tm_mday, 28);
  EXPECT_EQ(now.tm_hour, 23);
  EXPECT_EQ(now.tm_min, 59);
  EXPECT_EQ(Lines("Date set to 2031-02-28 in yyyy-mm-dd format"), 1);
  // The same time again changes nothing.
  RTXTime::GetCurrentTime(&now);
  // The arguments come from a clock read just before, because the command has to match the current
  // second to count as no change. It still returns 0; the log line tells the two outcomes apart.
  EXPECT_EQ(Command(kSetTime, Words(static_cast<unsigned long>(now.tm_hour),
                                    static_cast<unsigned long>(now.tm_min),
                                    static_cast<unsigned long>(now.tm_sec))),
            0);
  EXPECT_GE(Lines("MNC: SET_TIME changes nothing"), 1);
  RTXTime::SetCurrentTime(&saved);
}

TEST_F(NetworkLinkSystemTest, SyncSourceChaseOptionsAndOffset) {
  // SYNC 7 is no source of its own: internal.
  EXPECT_EQ(TimedCommand(kSync, {4}), 0);
  EXPECT_EQ(controller->SyncSource(), 4) << "word clock";
  // Source 4 raises the slave sync flag and stores start-up mode 1. Source 2, chosen further down,
  // stores 0 instead, so the stored mode depends on the source.
  EXPECT_NE(controller->SlaveSyncFlag(), 0);
  EXPECT_EQ(controller->Prefs()->StartUpSyncMode(), 1);
  EXPECT_EQ(TimedCommand(kSync, {7}), 0);
  EXPECT_EQ(controller->SyncSource(), 0);

  // The payload is the timecode format, then the rate. The format decides which timecode source
  // kSync takes next: with format 2, source 1 is refused with 20 and source 2 is accepted.
  EXPECT_EQ(TimedCommand(kSetSyncOptions, {2, 3}), 0);
  EXPECT_EQ(controller->SyncTimecodeSource(), 2) << "MIDI timecode";
  EXPECT_EQ(controller->SyncTimecodeRate(), 3);
  EXPECT_EQ(TimedCommand(kSync, {1}), 20) << "timecode while the format is MIDI timecode";
  EXPECT_EQ(TimedCommand(kSync, {2}), 0);
  EXPECT_EQ(controller->SyncSource(), 2);
  EXPECT_EQ(controller->Prefs()->StartUpSyncMode(), 0);

  // The digital format in the preferences limits the digital sources in the same way: with 2 set,
  // source 12 is refused with 21 while source 5 passes.
  controller->Prefs()->DigitalFormat(2);  // AES
  EXPECT_EQ(TimedCommand(kSync, {12}), 21);
  EXPECT_EQ(TimedCommand(kSync, {5}), 0);
  EXPECT_EQ(controller->SyncSource(), 5);

  // Chasing cannot start on biphase sync.
  controller->SyncSource(8);
  // Source 8 is written straight to the controller because kSync itself refuses it with 14. The
  // chase is then refused with the same code and must leave its flag at 0.
  EXPECT_EQ(TimedCommand(kChase), 14);
  EXPECT_EQ(controller->SlaveChaseFlag(), 0);
  controller->SyncSource(5);

  EXPECT_EQ(TimedCommand(kSetSyncOptions, {1, 5}), 0);
  // The bytes are hours, minutes, seconds, frames, a fifth SMPTE field and the sign, so this is
  // one hour with sign 1. The song keeps the offset in samples, hence the conversion below at the
  // song's own rate.
  EXPECT_EQ(TimedCommand(kSetSyncOffset, {1, 0, 0, 0, 0, 1}), 0);
  SMPTE const hour(1, 0, 0, 0, 0, controller->SmpteRate());
  EXPECT_EQ(controller->Song()->SyncOffset(),
            hour.GetSample(static_cast<unsigned long>(controller->Song()->SampleRate())));
  EXPECT_EQ(controller->Song()->SyncSignFlag(), 1);
}

TEST_F(NetworkLinkSystemTest, SampleRateAndAudioFormat) {
  // Kept instead of assuming a rate: it is sent back after the change to 44100 and compared again
  // once the refusal during playback is over.
  long const rate = controller->Song()->SampleRate();
  // The payload is a type byte and a 32-bit value. Type 0 sets the sample rate and type 1 the
  // audio format.
  EXPECT_EQ(TimedCommand(kSetParameter, Join({{0}, U32(44100)})), 0);
  EXPECT_EQ(controller->Song()->SampleRate(), 44100);
  EXPECT_EQ(TimedCommand(kSetParameter, Join({{0}, U32(static_cast<unsigned long>(rate))})), 0);
  EXPECT_EQ(TimedCommand(kSetParameter, Join({{1}, U32(2)})), 0);
  EXPECT_EQ(controller->Song()->AudioFormat(), 2);
  EXPECT_EQ(TimedCommand(kSetParameter, Join({{1}, U32(0)})), 0);
  EXPECT_EQ(controller->Song()->AudioFormat(), 0);

  // An assertion, because the two refusals below mean something only while the transport really
  // plays.
  ASSERT_EQ(controller->Play(1, 0xFFFFFFFF), 0);
  // Both values are acceptable in themselves, so 82 and 84 report the playing transport. Bad
  // values have codes of their own, 80 and 83, in the refusal table.
  EXPECT_EQ(Command(kSetParameter, Join({{0}, U32(96000)})), 82) << "while playing";
  EXPECT_EQ(Command(kSetParameter, Join({{1}, U32(2)})), 84) << "while playing";
  ASSERT_EQ(controller->Stop(), 0);
  EXPECT_EQ(controller->Song()->SampleRate(), rate);
  EXPECT_EQ(controller->Song()->AudioFormat(), 0);
}

// The panel's messages, as the dialogs would show them.
class PanelMessages : public ControllerBusy {
 public:
  // Joins the two lines with a slash. A null second line becomes empty text, which is why the
  // expected message ends in a bare slash; the first line must not be null.
  void Message(char const* line1, char const* line2, int time) override {
    (void)time;
    shown.push_back(std::string(line1) + "/" + (line2 != nullptr ? line2 : ""));
  }
  // Messages in order of arrival, so comparing the whole list also catches an extra one.
  std::vector<std::string> shown;
};

TEST_F(NetworkLinkSystemTest, TheMachineLinkWithNoSlaveStaysOffAndSaysSo) {
  PanelMessages panel;
  // The recorder of messages lives on this test's stack, so it is taken out again straight after
  // the command, before it can go out of scope.
  ControllerBusy::Install(&panel);
  // Set to 1 beforehand so that a failed link attempt that cleared the preference would be
  // noticed.
  controller->Prefs()->StartUpLinkMode(1);
  EXPECT_EQ(TimedCommand(kMorvuLink), 0) << "the failure is in the error flag";
  ControllerBusy::Install(nullptr);
  EXPECT_EQ(link->Status(), NetworkLinkTask::kStatusFailed);
  EXPECT_EQ(controller->MorvuLinkFlag(), 0);
  EXPECT_EQ(controller->Prefs()->StartUpLinkMode(), 1) << "unchanged on failure";
  EXPECT_EQ(panel.shown, std::vector<std::string>({"NO SLAVES FOUND/"}));
  EXPECT_EQ(Lines("MNC: MORVULINK refused (44): NO SLAVES FOUND"), 1);
}

TEST_F(NetworkLinkSystemTest, ABandwidthTestIsAcknowledgedAtItsLastPacket) {
  // Sends one test packet holding its number, the total and 100 filler bytes, runs the command and
  // counts just the acknowledgements among the replies.
  auto acks = [&](unsigned long sent, unsigned long total) {
    Send(1, kBandwidthTest, Join({U32(sent), U32(total), Bytes(100, 0)}));
    Run();
    int n = 0;
    for (Reply const& r : Replies()) n += r.Command() == mncp::kSlaveAck ? 1 : 0;
    return n;
  };
  // Packet 9 of 10 stays silent; packet 10 of 10 is acknowledged because its number has reached
  // the total.
  EXPECT_EQ(acks(9, 10), 0);
  EXPECT_EQ(acks(10, 10), 1) << "without the acknowledgement flag";
}

// 5000 packets back to the sender, each queued only when the
// transmitter's queue has room: a queue of 512 is drained here while the
// command waits, and not one packet is lost or out of order.
TEST_F(NetworkLinkSystemTest, TheSecondBandwidthTestSendsEveryPacketInOrderAsTheQueueEmpties) {
  // Atomic because the sender task writes it while the test's own thread reads it in the loop.
  std::atomic<bool> done{false};
  // The command needs a task of its own: Run() does not return until the last packet is queued,
  // and the queue empties only if this thread keeps taking replies and moving the clock.
  std::unique_ptr<RTXTask> sender(rtxtest::MakeTask("SND:Master", [&](RTXTask*) {
    Send(1, 34, {}, 0, 0, Address("127.0.0.1"));
    Run();
    done.store(true);
  }));
  ASSERT_EQ(sender->Schedule(), B_OK);
  std::vector<Reply> got;
  // The limit of 20000 rounds, one tick each, turns a command that hangs into a failed assertion
  // after the loop instead of a test that does not end.
  for (int i = 0; i < 20000 && !done.load(); ++i) {
    Settle();
    std::vector<Reply> const some = Replies();
    got.insert(got.end(), some.begin(), some.end());
    StepTicks(1);
  }
  Settle();
  ASSERT_TRUE(done.load()) << "the command did not end";
  // Packets queued between the loop's last take and the end of the command are still waiting, so
  // they are collected once more.
  std::vector<Reply> const rest = Replies();
  got.insert(got.end(), rest.begin(), rest.end());
  // Zero shows that the command waited for room and did not lose packets against a full queue.
  EXPECT_EQ(link->Counts().queueFull.load(), 0u);
  ASSERT_EQ(got.size(), 5000u);
  Bytes const fill(1461, 'a');
  for (size_t i = 0; i < got.size(); ++i) {
    Reader r = got[i].Read();
    ASSERT_EQ(r.Command(), 34u) << i;
    ASSERT_EQ(r.Dest(), 0u);
    ASSERT_EQ(r.Tag(), 0u);
    ASSERT_TRUE(r.SumsToZero()) << i;
    ASSERT_EQ(got[i].to, Address("127.0.0.1"));
    // Packet numbers start at 1: got[0] carries 1 and got[4999] carries 5000. With the total and
    // 1461 fill bytes the payload comes to 4 + 4 + 1461 = 1469 bytes.
    ASSERT_EQ(r.U(4), i + 1);
    ASSERT_EQ(r.U(4), 5000u);
    ASSERT_TRUE(r.Take(1461) == fill) << i;
  }
  EXPECT_EQ(Lines("All BANDWIDTH_TEST2 data sent."), 1);
}

TEST_F(NetworkLinkSystemTest, AScanIsJoinedOnlyAsASlaveAndOnlyWithoutPayload) {
  // Runs the link and counts just the ID requests, so other replies do not disturb the result.
  auto requests = [&] {
    Run();
    int n = 0;
    for (Reply const& r : Replies()) n += r.Command() == mncp::kRequestSlaveID ? 1 : 0;
    return n;
  };
  Send(mncp::kBroadcast, mncp::kScanAllSlaves, {1});
  EXPECT_EQ(requests(), 0);
  EXPECT_GE(Lines("Unknown SCAN_ALL_SLAVES format"), 1);
  link->SelectMasterMode();
  Send(mncp::kBroadcast, mncp::kScanAllSlaves);
  EXPECT_EQ(requests(), 0);
  EXPECT_GE(Lines("Master ignores the SCAN_ALL_SLAVES packet"), 1);
  // The same packet as before now brings one request, so it was the mode that silenced the
  // previous scan.
  link->SelectSlaveMode();
  Send(mncp::kBroadcast, mncp::kScanAllSlaves);
  EXPECT_EQ(requests(), 1);
}

TEST_F(NetworkLinkSystemTest, BadInputIsRefusedWithItsCodeAndChangesNothing) {
  tm before{};
  RTXTime::GetCurrentTime(&before);
  int const source = controller->SyncSource();
  int const format = controller->SyncTimecodeSource();
  long const rate = controller->Song()->SampleRate();
  // A row holds a description, the command, its payload and the expected code. Code 4 rows end
  // before a required field; many others lie just past a limit, such as 23:60:00 or day 32.
  Refusal const cases[] = {
      {"SET_TIME without seconds", kSetTime, Join({U32(1), U32(2)}), 4},
      {"SET_TIME 24:00:00", kSetTime, Words(24, 0, 0), 17},
      {"SET_TIME 23:60:00", kSetTime, Words(23, 60, 0), 17},
      {"SET_TIME 23:59:60", kSetTime, Words(23, 59, 60), 17},
      {"SET_DATE without a day", kSetDate, Join({U32(2030), U32(1)}), 4},
      {"SET_DATE in 1900", kSetDate, Words(1900, 1, 1), 17},
      {"SET_DATE month 0", kSetDate, Words(2030, 0, 1), 17},
      {"SET_DATE month 13", kSetDate, Words(2030, 13, 1), 17},
      {"SET_DATE day 32", kSetDate, Words(2030, 1, 32), 17},
      {"SYNC without a source", kSync, {}, 4},
      {"SYNC AES multichannel", kSync, {9}, 14},
      {"SYNC TDIF", kSync, {10}, 14},
      {"SYNC biphase", kSync, {8}, 14},
      {"SYNC ADAT without a card", kSync, {6}, 22},
      {"SYNC TDIF word without a card", kSync, {11}, 23},
      {"SET_SYNC_OPTIONS without payload", kSetSyncOptions, {}, 4},
      {"SET_SYNC_OPTIONS without a rate", kSetSyncOptions, {1}, 4},
      {"SET_SYNC_OPTIONS format 0", kSetSyncOptions, {0, 1}, 11},
      {"SET_SYNC_OPTIONS format 3", kSetSyncOptions, {3, 1}, 11},
      {"SET_SYNC_OPTIONS rate 8", kSetSyncOptions, {1, 8}, 12},
      {"SET_SYNC_OFFSET without a sign", kSetSyncOffset, {0, 0, 0, 0, 0}, 4},
      {"SET_SYNC_OFFSET sign 2", kSetSyncOffset, {0, 0, 0, 0, 0, 2}, 15},
      {"SET_SYNC_OFFSET 24 hours", kSetSyncOffset, {24, 0, 0, 0, 0, 0}, 2},
      {"SET_SYNC_OFFSET frame 99", kSetSyncOffset, {0, 0, 0, 99, 0, 0}, 2},
      {"SET_PARAMETER without a type", kSetParameter, {}, 4},
      {"SET_PARAMETER without a value", kSetParameter, {0}, 4},
      {"SET_PARAMETER rate 12345", kSetParameter, Join({{0}, U32(12345)}), 80},
      {"SET_PARAMETER format 1", kSetParameter, Join({{1}, U32(1)}), 83},
      {"SET_PARAMETER type 2", kSetParameter, Join({{2}, U32(0)}), 81},
      {"BANDWIDTH_TEST without counts", kBandwidthTest, {}, 4},
      {"BANDWIDTH_TEST without a total", kBandwidthTest, U32(1), 4},
  };
  for (Refusal const& c : cases) {
    EXPECT_EQ(Command(c.command, c.payload), c.code) << c.what;
    // Checked after each row, so a command that is refused but still changes something is reported
    // under its own description.
    EXPECT_EQ(controller->SyncSource(), source) << c.what;
    EXPECT_EQ(controller->SyncTimecodeSource(), format) << c.what;
    EXPECT_EQ(controller->Song()->SampleRate(), rate) << c.what;
  }
  tm after{};
  RTXTime::GetCurrentTime(&after);
  // Just the year is compared, since the clock may run on between the two reads. The SET_DATE rows
  // aim at 1900 or 2030.
  EXPECT_EQ(after.tm_year, before.tm_year) << "the clock was not set";
}

}  // namespace
}  // namespace netlinktest
