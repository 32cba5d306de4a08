// The network link as an MNC master meets it: the identity exchange and the
// grant, the status reply field by field, command execution with its return
// codes, acceptance and bad input, the grant holder's rule, and batches.
#include <gtest/gtest.h>

#include "Drivers/sync/SMPTE.h"
#include "MorvuSwitches.h"
#include "iface/Archiver.h"
#include "model/LocatePoint.h"
#include "netlink/tests/NetworkLinkFixture.h"

namespace netlinktest {
namespace {

using controltest::At;

// Follows the handshake in order: scan, ID request, three grants that must fail, then the one that
// succeeds. Each step uses what the one before produced, above all the tag.
TEST_F(NetworkLinkTest, AScanIsAnsweredWithTheIdentityAndOnlyTheRightTagGrantsTheID) {
  // The ID decides the destination bit used below: ID 3 is bit 1 << 2, or 0x04, while 0x01
  // addresses ID 1.
  controller->Prefs()->MorvuLinkID(3);
  Send(mncp::kBroadcast, mncp::kScanAllSlaves);
  // Taking in the datagram merely hands the scan over; the reply exists after Run() has executed
  // it.
  EXPECT_EQ(link->Status(), NetworkLinkTask::kStatusInProgress);
  Run();
  std::vector<Reply> replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  Reader request = replies[0].Read();
  EXPECT_TRUE(request.SumsToZero());
  EXPECT_EQ(request.Command(), static_cast<unsigned long>(mncp::kRequestSlaveID));
  EXPECT_EQ(request.Dest(), 0u);
  EXPECT_EQ(request.Tag(), link->UniqueTag());
  // Must not be zero, because a grant without a tag carries 0 and has to be told apart from the
  // right one.
  EXPECT_NE(request.Tag(), 0u);
  // The reader moves forward with each U(n) by n bytes, so the fields have to be read in their
  // order on the wire.
  EXPECT_EQ(request.U(1), 3u) << "the link ID it asks for";
  EXPECT_EQ(replies[0].to, Address("127.0.0.1")) << "to the scanner";
  EXPECT_EQ(link->CurrentMode(), NetworkLink::kSlave);

  unsigned short const tag = link->UniqueTag();
  // Each case breaks a single condition and keeps the others right, so a grant that slips through
  // points to the check that failed.
  struct Case {
    char const* what;
    unsigned char dest;
    unsigned short tag;
  } const refused[] = {{"another tag", 0x04, static_cast<unsigned short>(tag + 1)},
                       {"no tag", 0x04, 0},
                       {"another ID's bit", 0x01, tag}};
  for (Case const& c : refused) {
    // No Run() here or for the valid grant below: grants are dealt with as the datagram arrives,
    // unlike the scan.
    Send(c.dest, mncp::kGrantSlaveID, {}, 0, c.tag);
    EXPECT_TRUE(Replies().empty()) << c.what;
    EXPECT_EQ(link->GrantedMaster(), 0u) << c.what;
  }
  Send(0x04, mncp::kGrantSlaveID, {}, 0, tag);
  replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  Reader ack = replies[0].Read();
  EXPECT_EQ(ack.Command(), static_cast<unsigned long>(mncp::kSlaveAck));
  EXPECT_EQ(ack.Tag(), tag);
  // An acknowledgement carries the link ID in one byte and then the number of the command it
  // answers in four.
  EXPECT_EQ(ack.U(1), 3u);
  EXPECT_EQ(ack.U(4), static_cast<unsigned long>(mncp::kGrantSlaveID));
  EXPECT_EQ(link->GrantedMaster(), Address("127.0.0.1"));
}

// The running task sleeps until a post wakes it: the scan's command is
// handled while the clock stands still (no 3 ms poll has to come round).
TEST_F(NetworkLinkTest, TheRunningTaskHandlesAPostWithoutTheClockMoving) {
  // Schedules the link's own task, where the other tests drive the work by calling Run().
  ASSERT_EQ(link->Schedule(), B_OK);
  // Lets the new task reach its sleep first; otherwise it might find the scan while starting up
  // and no wake-up would be tested.
  Settle();
  bigtime_t const t0 = system_time();
  Send(mncp::kBroadcast, mncp::kScanAllSlaves);
  Settle();
  EXPECT_EQ(system_time(), t0);
  std::vector<Reply> const replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Read().Command(), static_cast<unsigned long>(mncp::kRequestSlaveID));
}

TEST_F(NetworkLinkTest, TheStatusReplyCarriesTheRecorderStateFieldByField) {
  EXPECT_EQ(Poll().Size(), 0u) << "no poll is answered before the grant";
  unsigned short const tag = Grant();
  controller->Song()->Name("ABC");
  controller->Prefs()->CurProject(7);
  ASSERT_EQ(controller->TrackArm(0), 0);
  ASSERT_EQ(controller->TrackArm(2), 0);

  Reader r = Poll();
  // The 16 bytes of header and the 62 of fixed payload make 78, the size later tests use to
  // recognise a plain status reply.
  ASSERT_EQ(r.Size(), 78u) << "62 payload bytes without blocks";
  EXPECT_TRUE(r.SumsToZero());
  EXPECT_EQ(r.Command(), static_cast<unsigned long>(mncp::kSlaveStatus));
  EXPECT_EQ(r.Tag(), 0u);
  EXPECT_EQ(r.Flags(), 0u);
  EXPECT_EQ(r.U(1), 1u) << "unit ID";
  EXPECT_EQ(r.U(2), tag);
  EXPECT_EQ(r.U(1), static_cast<unsigned long>(NetworkLinkTask::kStatusCompleted))
      << "the scan completed; reported once";
  EXPECT_EQ(r.U(1), 0u) << "no serial machine link";
  EXPECT_EQ(r.U(1), 0u) << "stopped";
  // The position is sent without its bias and cut to 32 bits, so the expected value is masked the
  // same way.
  EXPECT_EQ(r.U(4), static_cast<unsigned long>(controller->CurSample().Unbias()) & 0xFFFFFFFF);
  EXPECT_EQ(r.U(4), 7u) << "project";
  Bytes const name = r.Take(16);
  // The name field has a fixed 16 characters: three letters and 13 blanks, with no terminating
  // zero.
  EXPECT_EQ(std::string(name.begin(), name.end()), "ABC             ");
  EXPECT_EQ(r.U(1), static_cast<unsigned long>(controller->NumLogicalTracks(0)));
  // Read just to move past the field; its value is not checked.
  r.U(4);  // record time
  // TrackArm counts from 0 and track n sets bit n, so arming 0 and 2 gives 1 + 4 = 5.
  EXPECT_EQ(r.U(3), 0x5u) << "armed: tracks 1 and 3";
  EXPECT_EQ(r.U(3), 0u);
  EXPECT_EQ(Poll().U(1), 1u) << "(unit ID) ...";

  Reader again = Poll();
  // Skips the unit ID and the tag to reach the status byte. It is idle now because an earlier poll
  // already reported the completed scan.
  again.U(1), again.U(2);
  EXPECT_EQ(again.U(1), static_cast<unsigned long>(NetworkLinkTask::kStatusIdle));

  Reader all = Poll(mncp::kFlagTrackNames | mncp::kFlagLcd | mncp::kFlagLamps | mncp::kFlagMeters);
  EXPECT_EQ(all.Flags(), 60u);
  // Each flag adds a block behind the fixed part: 24 names of 16 bytes make 384, the display 32
  // and the meters 48. That is 542 bytes with the header, plus the lamps, whose size the panel
  // supplies.
  EXPECT_EQ(all.Size(),
            78u + 24 * 16 + 32 + static_cast<size_t>(theDisplay->Led()->KP4Size()) + 48);
  all.Take(62);
  Bytes const first = all.Take(16);
  EXPECT_EQ(std::string(first.begin(), first.end()).size(), 16u);
  // One name has been taken already; the remaining 23 are skipped so that the next read starts at
  // the display text.
  all.Take(23 * 16);
  Bytes const lcd = all.Take(32);
  EXPECT_EQ(std::string(lcd.begin(), lcd.begin() + 16), std::string(theDisplay->Lcd()->Text1()));
}

// Under the status debug switch a reply logs its header and the four masks
// in binary, track 1 first.
TEST_F(NetworkLinkTest, TheStatusReplyLogsItsMasksInBinaryUnderTheDebugSwitch) {
  Grant();
  ASSERT_EQ(controller->TrackArm(0), 0);
  ASSERT_EQ(controller->TrackArm(5), 0);
  Poll();
  EXPECT_EQ(log->Count("NLINK: TRACK ARM STATUS"), 0) << "not without the switch";
  // The switch is a global, so it is raised for one poll only and cleared before the checks; left
  // on, it would add log lines to later tests.
  MORVU_MNCDebug4Flag = 1;
  Poll();
  MORVU_MNCDebug4Flag = 0;
  EXPECT_EQ(log->Count("NetworkLink::Process(): SlaveID=1 slave status="), 1);
  // The leftmost digit is track 1 and a blank follows each four digits. TrackArm(0) and
  // TrackArm(5) therefore give 1000 0100, with the 1s in places 1 and 6.
  EXPECT_EQ(Lines("NLINK: TRACK ARM STATUS 1-24=1000 0100 0000 0000 0000 0000 "), 1);
  EXPECT_EQ(Lines("NLINK: TRACK ARM STATUS 25-48=0000 0000 0000 0000 0000 0000 "), 1);
  for (char const* kind : {"REC", "SOLO", "EDIT"})
    for (char const* group : {"1-24", "25-48"})
      EXPECT_EQ(log->Count(std::string("NLINK: TRACK ") + kind + " STATUS " + group + "="), 1)
          << kind << " " << group;
  // The physical form reads the same way, the second group too.
  NetworkLinkTask::PhysMask physical;
  // Tracks count from 0 here, so 24 and 47 are the first and last of the second group and land on
  // its leftmost and rightmost digits.
  physical.SetTrack(24);
  physical.SetTrack(47);
  char text[NetworkLinkTask::kMaskTextSize];
  // The group argument picks 24 tracks, 0 for the first half and 1 for the second. The buffer can
  // be used twice because each text is compared before the next call.
  EXPECT_STREQ(NetworkLinkTask::Display24BitMaskBinaryFormat(physical, 1, text),
               "1000 0000 0000 0000 0000 0001 ");
  EXPECT_STREQ(NetworkLinkTask::Display24BitMaskBinaryFormat(physical, 0, text),
               "0000 0000 0000 0000 0000 0000 ");
}

TEST_F(NetworkLinkTest, TransportCommandsRunThroughTheControllerWithReturnCodes) {
  Grant();
  EXPECT_EQ(Command(mncp::kPlay), 0);
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  EXPECT_EQ(Command(mncp::kStop), 0);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(Command(mncp::kFastForward), 0);
  EXPECT_EQ(controller->State(), Controller::kWinding);
  EXPECT_EQ(Command(mncp::kStop), 0);

  // The status shows the command once it ran; while handed over, 2.
  Send(1, mncp::kPlay);
  EXPECT_EQ(link->Status(), NetworkLinkTask::kStatusInProgress);
  // Polls are answered on arrival while commands wait for Run(), so a master can see status 2
  // before the command has executed.
  Reader busy = Poll();
  busy.U(1), busy.U(2);
  EXPECT_EQ(busy.U(1), static_cast<unsigned long>(NetworkLinkTask::kStatusInProgress));
  Run();
  EXPECT_EQ(link->Status(), NetworkLinkTask::kStatusCompleted);
  Reader done = Poll();
  done.U(1), done.U(2);
  EXPECT_EQ(done.U(1), static_cast<unsigned long>(NetworkLinkTask::kStatusCompleted));
  // The byte after the status is the machine link and the one after that the transport state,
  // which has to agree with the command just completed.
  EXPECT_EQ(done.U(1), 0u);
  EXPECT_EQ(done.U(1), 1u) << "playing";
  EXPECT_EQ(Command(mncp::kStop), 0);

  // Unknown codes and codes only the recorder sends: 13, logged, status 4.
  for (unsigned long code : {87ul, 36ul, 1000ul}) {
    // An unusable code still produces a reply with a result, so the master gets 13 and not
    // silence, and the failure shows in the status too.
    EXPECT_EQ(Command(code), 13) << code;
    EXPECT_EQ(link->Status(), NetworkLinkTask::kStatusFailed);
  }
  EXPECT_GE(Lines("MNC COMMAND ERROR: SLAVE_RETURN_DATA answered with return code 13"), 1);
  // An acknowledgement alone carries no result; both flags give one reply.
  Send(1, mncp::kStop, {}, mncp::kFlagAck);
  Run();
  std::vector<Reply> acks = Replies();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].Command(), static_cast<unsigned long>(mncp::kSlaveAck));
  // With both flags set, the return data takes the place of the acknowledgement; a master must not
  // wait for two packets.
  Send(1, mncp::kStop, {}, mncp::kFlagAck | mncp::kFlagReturnData);
  Run();
  acks = Replies();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].Command(), static_cast<unsigned long>(mncp::kSlaveReturnData));
}

TEST_F(NetworkLinkTest, EnterTimeLocatesOrNamesWhatIsWrong) {
  Grant();
  SampleNumber const before = controller->CurSample();
  // The payload runs hours, minutes, seconds, frames and a fifth field. Ending too early gives 4,
  // while a complete payload with a value out of range gives 2.
  EXPECT_EQ(Command(mncp::kEnterTime, {0, 0}), 4) << "only hours and minutes";
  EXPECT_GE(Lines("MNC COMMAND ERROR: No seconds value given for ENTER_TIME"), 1);
  EXPECT_EQ(Command(mncp::kEnterTime, {24, 0, 0, 0, 0}), 2);
  // At 30 frames a second the valid frame numbers are 0 to 29, so 30 is the first one refused.
  EXPECT_EQ(Command(mncp::kEnterTime, {0, 0, 0, 30, 0}), 2) << "frame 30 at 30 frames";
  EXPECT_EQ(controller->CurSample(), before) << "nothing moved";
  EXPECT_EQ(Command(mncp::kEnterTime, {0, 0, 10, 0, 0}), 0);
  SMPTE const ten(0, 0, 10, 0, 0, controller->SmpteRate());
  // The SMPTE value converts to a plain sample count, while the controller holds a biased one;
  // Bias() makes the two comparable.
  EXPECT_EQ(controller->CurSample(),
            ten.GetSample(static_cast<unsigned long>(controller->SampleRate())).Bias());
}

TEST_F(NetworkLinkTest, LocatorsAreMarkedEditedAndRecalled) {
  Grant();
  EXPECT_EQ(Command(mncp::kMarkLoc), 0);
  EXPECT_EQ(second, 1) << "the new locator's ID";
  ASSERT_NE(controller->Song()->Point(1), nullptr);
  // Nothing has moved since the first mark, so this one falls on the same position. It is refused
  // and the count below stays at 1.
  EXPECT_EQ(Command(mncp::kMarkLoc), 24) << "one is there already";
  EXPECT_EQ(controller->Song()->NumUserPoints(), 1);

  // The payload is an action, a locator ID, a name length and the characters. Lengths from 1 to 16
  // fit; 0 and 17 are the nearest values outside.
  EXPECT_EQ(Command(mncp::kEditLoc, {1, 1, 0}), 45) << "length 0";
  EXPECT_EQ(Command(mncp::kEditLoc, {1, 1, 17}), 45) << "length 17";
  // Announces five characters but brings three. The name is cut to what arrived, so the stored
  // text is VER.
  EXPECT_EQ(Command(mncp::kEditLoc, {1, 1, 5, 'V', 'E', 'R'}), 0) << "ends early: shortened";
  EXPECT_STREQ(controller->Song()->Point(1)->Name(), "VER");
  // The three errors differ: 26 for an ID that does not exist, 27 for an unknown action and 4 for
  // a payload that ends before the ID.
  EXPECT_EQ(Command(mncp::kEditLoc, {1, 9, 2, 'X', 'Y'}), 26);
  EXPECT_EQ(Command(mncp::kEditLoc, {7, 1}), 27);
  EXPECT_EQ(Command(mncp::kEditLoc, {1}), 4);

  // Moves away from the locator first; otherwise the recall would pass without moving anything.
  EXPECT_EQ(Command(mncp::kEnterTime, {0, 0, 5, 0, 0}), 0);
  EXPECT_EQ(Command(mncp::kRecallLoc, {1}), 0);
  EXPECT_EQ(controller->CurSample(), controller->Song()->Point(1)->SongOffset());
  EXPECT_EQ(Command(mncp::kRecallLoc, {9}), 26);
  EXPECT_EQ(Command(mncp::kRecallLoc), 4);

  EXPECT_EQ(Command(mncp::kEditLoc, {0, 1}), 0) << "delete the only locator";
  EXPECT_EQ(controller->Song()->Point(1), nullptr);
  // The recall above made locator 1 the latest one, so deleting it has to clear this ID too.
  EXPECT_EQ(controller->LastLocateID(), 0);

  EXPECT_EQ(Command(mncp::kMarkIn), 0);
  // The mark goes through the controller's snapping, so the expected value is passed through
  // ApplySnap as well.
  EXPECT_EQ(controller->MarkIn(), controller->ApplySnap(controller->CurSample(), -1));
}

TEST_F(NetworkLinkTest, AcceptanceFollowsVersionAndNetworkControl) {
  Grant();
  // Version 1.09: only the scan and the grant skip the check.
  Datagram(Wire(1, mncp::kPollSlaves, {}, 0, 0, 1, 9));
  // The last two arguments of Wire are the version, here 1 and 9. The refused poll brings no
  // reply, just a higher counter.
  EXPECT_TRUE(Replies().empty());
  EXPECT_EQ(link->Counts().refusedVersion.load(), 1u);
  Datagram(Wire(mncp::kBroadcast, mncp::kScanAllSlaves, {}, 0, 0, 1, 9));
  Run();
  EXPECT_EQ(Replies().size(), 1u) << "the scan is answered";

  // A refusal is answered only with the debug switch and return data asked.
  MORVU_MNCDebugFlag = 1;
  // Version 2.0 is refused as well. The answer is there without Run() because the check happens
  // before the command reaches the queue.
  Datagram(Wire(1, mncp::kPlay, {}, mncp::kFlagReturnData, 0, 2, 0));
  std::vector<Reply> refusal = Replies();
  ASSERT_EQ(refusal.size(), 1u);
  Reader r = refusal[0].Read();
  r.U(1);
  EXPECT_EQ(r.U(4), static_cast<unsigned long>(mncp::kPlay));
  // Skips the data type and the value before the code, which is 7 for a refused version.
  r.U(4), r.U(4);
  EXPECT_EQ(r.U(4), 7u);
  Datagram(Wire(1, mncp::kPollSlaves, {}, mncp::kFlagReturnData, 0, 2, 0));
  EXPECT_TRUE(Replies().empty()) << "never for a poll";
  MORVU_MNCDebugFlag = 0;

  // Network control off: everything is refused with 8, polls included.
  controller->Prefs()->NetworkControlFlag(0);
  EXPECT_EQ(Poll().Size(), 0u);
  Send(mncp::kBroadcast, mncp::kScanAllSlaves);
  Run();
  EXPECT_TRUE(Replies().empty());
  EXPECT_EQ(controller->NetworkLinkFlag(), 0);
  // The two refusals are the poll and the scan just sent; a scan passes the version check but not
  // this one.
  EXPECT_EQ(link->Counts().refusedOff.load(), 2u);
  controller->Prefs()->NetworkControlFlag(1);
  // Switching control back on is enough. The grant survived the pause, so the poll is answered
  // without a new handshake.
  EXPECT_EQ(Poll().Size(), 78u) << "and back on";
}

// While the archiver works, polls are still answered and every other
// command is refused with 9; the state is not saved while an archive
// operation the remote started runs.
TEST_F(NetworkLinkTest, ABusyArchiverLetsOnlyPollsThroughAndAnArchiveOfTheRemoteHoldsTheSave) {
  // Its state is a plain field that the test sets at will, so no real archive operation has to
  // run.
  struct BusyArchiver : Archiver {
    int State() const override { return state; }
    int state = 0;
  } archiver;
  // The link looks at the archiver through this global pointer, so the test is worthless unless it
  // points to the substitute.
  ASSERT_EQ(theArchiver, &archiver);
  Grant();
  EXPECT_TRUE(link->CanSaveState());
  archiver.state = Archiver::kRestoringFiles;
  EXPECT_EQ(Poll().Size(), 78u);
  // Without the debug switch a refusal gets no reply, and Command would have no code 9 to return.
  MORVU_MNCDebugFlag = 1;
  EXPECT_EQ(Command(mncp::kPlay), 9);
  MORVU_MNCDebugFlag = 0;
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(link->Counts().refusedArchiver.load(), 1u);
  archiver.WasStartedByMNC(1);
  // Three things hold the save together: the archiver is busy, the remote started it and network
  // control is on. Switching control off below is enough to allow it again.
  EXPECT_FALSE(link->CanSaveState());
  controller->Prefs()->NetworkControlFlag(0);
  Send(1, mncp::kPollSlaves);  // the flag follows the preference on a datagram
  Settle();
  EXPECT_TRUE(link->CanSaveState()) << "the network link is off";
  controller->Prefs()->NetworkControlFlag(1);
  archiver.state = 0;
  archiver.WasStartedByMNC(0);
  EXPECT_EQ(Command(mncp::kStop), 0);
}

// Return data built from bytes: types 1 and 2 only, never empty, never
// more than a packet holds; it goes to the grant holder.
TEST_F(NetworkLinkTest, ReturnDataFromBytesTakesTypesOneAndTwo) {
  // Granted to an address other than the usual one, so the destination check proves that the data
  // follows the holder.
  Grant(Address("127.0.0.3"));
  // Two 32-bit values with the low byte first: 0x2A is 42 and the second is 7, which is how the
  // reader returns them.
  unsigned char const bytes[] = {0x2A, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(link->SendReturnData(14, 2, bytes, 8), 1);
  std::vector<Reply> sent = Replies();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, Address("127.0.0.3"));
  Reader r = sent[0].Read();
  EXPECT_EQ(r.Command(), static_cast<unsigned long>(mncp::kSlaveReturnData));
  EXPECT_EQ(r.Tag(), link->UniqueTag());
  // The reads must happen in wire order. A braced list guarantees evaluation from left to right,
  // which plain function arguments would not.
  EXPECT_EQ((std::vector<unsigned long>{r.U(1), r.U(4), r.U(4), r.U(4), r.U(4)}),
            (std::vector<unsigned long>{1, 14, 2, 42, 7}));
  EXPECT_EQ(link->SendReturnData(14, 3, bytes, 8), 0);
  EXPECT_EQ(Lines("NetworkLinkPacket::SendReturnData(): Error, unsupported data type (0003)"), 1);
  // An empty block and one of 2000 bytes return 0 just like the unknown type, and the last check
  // shows that none of the three sent a packet.
  EXPECT_EQ(link->SendReturnData(14, 1, bytes, 0), 0);
  std::vector<unsigned char> const huge(2000, 1);
  EXPECT_EQ(link->SendReturnData(14, 1, huge.data(), 2000), 0);
  EXPECT_TRUE(Replies().empty());
}

// Bad datagrams are dropped and counted, a flood never blocks, and the next
// good poll is answered.
TEST_F(NetworkLinkTest, BadInputAndAFloodAreDroppedAndTheNextPollIsAnswered) {
  Grant();
  Bytes const poll = Wire(1, mncp::kPollSlaves, {});
  Bytes badSum = poll;
  // Flips one bit and leaves the length alone, so the checksum is the single thing wrong.
  badSum[3] ^= 1;
  Bytes truncated(poll.begin(), poll.end() - 2);
  Bytes longer = poll;
  longer.insert(longer.end(), {1, 2, 3});
  Bytes overlong = poll;
  // 65507 is the largest payload of a UDP datagram over IPv4: 65535 less 20 bytes of IP header and
  // 8 of UDP header.
  overlong.resize(65507, 0);
  // Built as a play command, so if it were executed in spite of its length, the transport check in
  // the loop would show it.
  Bytes lengthPastBuffer = Wire(1, mncp::kPlay, Bytes(1475, 0));
  struct Case {
    char const* what;
    Bytes bytes;
  } const cases[] = {{"a wrong checksum", badSum},
                     {"a truncated datagram", truncated},
                     {"excess bytes", longer},
                     {"a 65507-byte datagram", overlong},
                     {"a packet past the buffer", lengthPastBuffer},
                     {"three bytes", {1, 11, 0}}};
  for (Case const& c : cases) {
    Datagram(c.bytes);
    Run();
    EXPECT_TRUE(Replies().empty()) << c.what;
    EXPECT_EQ(controller->State(), Controller::kStopped) << c.what;
    EXPECT_EQ(Poll().Size(), 78u) << "after " << c.what;
  }
  // Of the six cases one fails on its sum and the other five on their length, which shows that
  // each is counted once and under one reason.
  EXPECT_EQ(link->Counts().badChecksum.load(), 1u);
  EXPECT_EQ(link->Counts().badLength.load(), 5u);

  // 10,000 datagrams in a burst: polls, junk, commands from a stranger and
  // commands of the holder beyond what the queue holds.
  for (int i = 0; i < 10000; ++i) {
    // Each kind is sent 2500 times with no Run() in between, so the holder's commands pile up
    // until the queue refuses more.
    switch (i % 4) {
      case 0: Datagram(poll); break;
      case 1: Datagram(badSum); break;
      case 2: Send(1, mncp::kPlay, {}, 0, 0, Address("127.0.0.9")); break;
      default: Send(1, mncp::kWaitForSlaves); break;
    }
  }
  EXPECT_EQ(link->Counts().queueFull.load() > 0, true) << "the queues were full";
  // The queue stops exactly at its limit, and the commands beyond it are dropped instead of making
  // the sender wait.
  EXPECT_EQ(link->CommandQueue()->MessageCount(), NetworkLinkTask::kQueueSize);
  Run();
  // Throws away the replies to the polls of the burst, so that the next Poll() reads its own
  // answer.
  Replies();
  EXPECT_EQ(controller->State(), Controller::kStopped) << "the stranger played nothing";
  EXPECT_EQ(Poll().Size(), 78u);
  EXPECT_EQ(Command(mncp::kPlay), 0) << "and commands run again";
}

TEST_F(NetworkLinkTest, OnlyTheMasterHoldingTheGrantIsObeyed) {
  uint32_t const holder = Address("127.0.0.1");
  uint32_t const stranger = Address("127.0.0.9");
  // A command from a master without the grant brings no return data, which Command reports as -1,
  // unlike a refusal with a code.
  EXPECT_EQ(Command(mncp::kPlay, {}, holder), -1) << "nobody before a grant";
  EXPECT_EQ(controller->State(), Controller::kStopped);
  unsigned short const tag = Grant(holder);

  EXPECT_EQ(Command(mncp::kPlay, {}, stranger), -1);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(Poll(0, stranger).Size(), 0u);
  EXPECT_GE(Lines("MNC COMMAND ERROR: PLAY from 127.0.0.9 refused: it does not hold the grant "
                  "of link ID 01"),
            1);
  // The stranger can scan, and learns the tag, but cannot take the grant
  // or declare the ID a duplicate while the holder is heard.
  Send(mncp::kBroadcast, mncp::kScanAllSlaves, {}, 0, 0, stranger);
  Run();
  std::vector<Reply> request = Replies();
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0].to, stranger);
  // Both packets carry the correct tag and destination, so the sender's address is the one thing
  // that can have them refused.
  Send(1, mncp::kGrantSlaveID, {}, 0, tag, stranger);
  Send(1, mncp::kDuplicateSlaveID, {}, 0, tag, stranger);
  EXPECT_TRUE(Replies().empty());
  EXPECT_EQ(link->GrantedMaster(), holder);
  EXPECT_FALSE(link->DuplicateIDdisableFlag());
  EXPECT_EQ(Command(mncp::kPlay, {}, holder), 0);
  EXPECT_EQ(Command(mncp::kStop, {}, holder), 0);

  // A holder silent for the whole lease gives way to the next grant.
  StepMicros(NetworkLinkTask::kGrantLeaseMicros + 1000000);
  Send(1, mncp::kGrantSlaveID, {}, 0, tag, stranger);
  EXPECT_EQ(Replies().size(), 1u);
  EXPECT_EQ(link->GrantedMaster(), stranger);
  // The former holder is now treated like any stranger; it would have to be granted the ID again.
  EXPECT_EQ(Command(mncp::kPlay, {}, holder), -1);
  EXPECT_EQ(Command(mncp::kPlay, {}, stranger), 0);
  EXPECT_EQ(Command(mncp::kStop, {}, stranger), 0);
}

TEST_F(NetworkLinkTest, ADuplicateIDStopsEverythingUntilTheIDIsGrantedAgain) {
  unsigned short const tag = Grant();
  Send(1, mncp::kDuplicateSlaveID, {}, 0, tag);
  std::vector<Reply> ack = Replies();
  ASSERT_EQ(ack.size(), 1u);
  Reader a = ack[0].Read();
  a.U(1);
  EXPECT_EQ(a.U(4), static_cast<unsigned long>(mncp::kDuplicateSlaveID));
  EXPECT_TRUE(link->DuplicateIDdisableFlag());

  // The master still holds the grant, yet the duplicate flag blocks its commands and polls alike.
  EXPECT_EQ(Command(mncp::kPlay), -1);
  EXPECT_EQ(controller->State(), Controller::kStopped);
  EXPECT_EQ(Poll().Size(), 0u);
  Send(mncp::kBroadcast, mncp::kScanAllSlaves, {1});
  EXPECT_TRUE(Replies().empty()) << "a scan with a payload";
  Send(mncp::kBroadcast, mncp::kScanAllSlaves);
  std::vector<Reply> request = Replies();
  // No Run() was called: in this state the scan is answered on arrival, which leaves a way back
  // while other commands are blocked.
  ASSERT_EQ(request.size(), 1u) << "answered at once, not through the task";
  EXPECT_EQ(request[0].Command(), static_cast<unsigned long>(mncp::kRequestSlaveID));
  // A grant with the wrong tag must not lift the block, or another unit's grant could revive this
  // one.
  Send(1, mncp::kGrantSlaveID, {}, 0, static_cast<unsigned short>(tag + 1));
  EXPECT_TRUE(Replies().empty());
  EXPECT_TRUE(link->DuplicateIDdisableFlag());
  Send(1, mncp::kGrantSlaveID, {}, 0, tag);
  EXPECT_EQ(Replies().size(), 1u);
  EXPECT_FALSE(link->DuplicateIDdisableFlag());
  EXPECT_EQ(Command(mncp::kPlay), 0);
  EXPECT_EQ(Command(mncp::kStop), 0);
}

// The batch acknowledgement's result (-1 none).
long BatchResult(std::vector<Reply> const& replies, unsigned long command) {
  // Returns the result of the first return data reply that names the command. Other packets, such
  // as acknowledgements and progress reports, are passed over, so they may be mixed in.
  for (Reply const& reply : replies) {
    Reader r = reply.Read();
    if (r.Command() != mncp::kSlaveReturnData) continue;
    r.U(1);
    if (r.U(4) != command) continue;
    // The type and a further value lie between the command number and the result, and have to be
    // read to reach it.
    r.U(4), r.U(4);
    return static_cast<long>(r.U(4));
  }
  return -1;
}

TEST_F(NetworkLinkTest, ABatchIsHeldThenRunOneCommandAtATimeWithItsProgress) {
  Grant();
  // Takes whatever the grant left behind, so that the checks below see replies to the batch
  // commands alone.
  EXPECT_EQ(BatchResult(Replies(), mncp::kBatchComplete), -1);
  Send(1, mncp::kBatchComplete);
  // 88 stands for a batch command that does not fit the present state: none open here, one already
  // open or one already running further down.
  EXPECT_EQ(BatchResult(Replies(), mncp::kBatchComplete), 88) << "no batch open";
  Send(1, mncp::kRunBatch);
  EXPECT_EQ(BatchResult(Replies(), mncp::kRunBatch), 0) << "an empty batch starts nothing";
  EXPECT_FALSE(link->BatchRunning());

  Send(1, mncp::kNewBatch);
  EXPECT_EQ(BatchResult(Replies(), mncp::kNewBatch), 0);
  Send(1, mncp::kPlay, {}, mncp::kFlagAck);
  Send(1, mncp::kStop, {}, mncp::kFlagAck);
  std::vector<Reply> held = Replies();
  ASSERT_EQ(held.size(), 2u) << "held commands are acknowledged at once";
  EXPECT_EQ(held[0].Command(), static_cast<unsigned long>(mncp::kSlaveAck));
  Run();
  EXPECT_EQ(controller->State(), Controller::kStopped) << "held, not run";
  // Counts play and stop but not the command that opened the batch. A second open attempt is
  // refused and leaves both in place, as the count of 2 in the progress shows.
  EXPECT_EQ(link->BatchSize(), 2u);
  Send(1, mncp::kNewBatch);
  EXPECT_EQ(BatchResult(Replies(), mncp::kNewBatch), 88) << "one is open";
  Send(1, mncp::kBatchComplete);
  EXPECT_EQ(BatchResult(Replies(), mncp::kBatchComplete), 0);
  // Closing the batch reports work in progress although nothing has run yet.
  EXPECT_EQ(link->Status(), NetworkLinkTask::kStatusInProgress);

  // The batch thread may send its first progress before the acknowledgement
  // is taken: both are read together once it waits.
  Send(1, mncp::kRunBatch);
  Settle();
  std::vector<Reply> const started = Replies();
  EXPECT_EQ(BatchResult(started, mncp::kRunBatch), 0);
  EXPECT_TRUE(link->BatchRunning());
  Send(1, mncp::kRunBatch);
  EXPECT_EQ(BatchResult(Replies(), mncp::kRunBatch), 88) << "one runs";
  // Progress before each command, half a second apart.
  auto progress = [&](std::vector<Reply> const& replies) {
    for (Reply const& reply : replies) {
      Reader r = reply.Read();
      if (r.Command() != mncp::kBatchProgress) continue;
      r.U(1), r.U(2);
      // The three reads depend on their order. Declarators in one statement are evaluated from
      // left to right, so command, position and count match the wire.
      unsigned long const command = r.U(4), position = r.U(4), count = r.U(4);
      return std::to_string(command) + " " + std::to_string(position) + "/" + std::to_string(count);
    }
    return std::string("none");
  };
  // Play is command 14 and the first of two. Its progress goes out before it runs, so the
  // transport is still stopped at this point.
  EXPECT_EQ(progress(started), "14 1/2");
  // The batch hands its command to the link, and Run() executes it as it would one sent directly.
  Run();
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  EXPECT_EQ(link->Status(), NetworkLinkTask::kStatusCompleted);
  StepMicros(400000);
  EXPECT_EQ(progress(Replies()), "none") << "not yet";
  // 400 and 100 milliseconds make the half second after which the batch moves on to stop, command
  // 17.
  StepMicros(100000);
  EXPECT_EQ(progress(Replies()), "17 2/2");
  Run();
  EXPECT_EQ(controller->State(), Controller::kStopped);
  // The batch lasts another half second after its last command before it counts as finished and
  // lets go of what it held.
  StepMicros(500000);
  EXPECT_FALSE(link->BatchRunning());
  EXPECT_EQ(link->BatchSize(), 0u);

  // An abort while nothing runs still empties what is held.
  Send(1, mncp::kNewBatch);
  Send(1, mncp::kPlay);
  Send(1, mncp::kAbortBatch);
  // The code 88 says merely that no batch was running. The abort has still done its work: the held
  // play is gone and the batch is closed.
  EXPECT_EQ(BatchResult(Replies(), mncp::kAbortBatch), 88);
  EXPECT_EQ(link->BatchSize(), 0u);
  EXPECT_FALSE(link->BatchOpen());
}

}  // namespace
}  // namespace netlinktest
