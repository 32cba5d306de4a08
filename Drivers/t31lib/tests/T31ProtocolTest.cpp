// Commands and messages between the driver and simulated boards.
#include "tests/support/T31Fixture.h"
#include "ErrorCodes.h"
#include "platform/kernel/OS.h"

namespace {

sim::t31::BoardConfig TwoBoards() {
  sim::t31::BoardConfig config;
  config.boards = 2;
  return config;
}

constexpr uint32_t Msg(uint32_t type, uint32_t param) { return type << 16 | param; }

}  // namespace

TEST_F(T31Fixture, MessagesReachTheCallbacks) {
  ASSERT_EQ(Start(TwoBoards()), 0);
  t31Calls.Clear();
  Board(0).PostMessage({Msg(65, 64)});
  Board(0).PostMessage({Msg(65, 23)});  // outside 64 to 67: ignored
  ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);
  EXPECT_TRUE(t31Calls.done.empty());  // only one of two boards so far
  Board(1).PostMessage({Msg(65, 64)});
  Board(1).PostMessage({Msg(66, 0x85)});
  Board(0).PostMessage({Msg(67, 3)});
  Board(0).PostMessage({Msg(68, 2), 0x000123, 0x10, 0x800010, 0xFFFFFF});
  Board(0).PostMessage({Msg(68, 3), 0x000124, 0x10, 0, 0x7FFFFF});
  Board(0).PostMessage({Msg(68, 4), 0x000125, 0x10, 0, 0x400});
  Board(1).PostMessage({Msg(69, 1), 0x222222, 0x000011});
  Board(0).PostMessage({Msg(75, 6), 0x800200});
  Board(0).PostMessage({Msg(71, 1)});
  Board(0).PostMessage({Msg(71, 2)});
  Board(0).PostMessage({Msg(71, 133)});
  Board(0).PostMessage({Msg(77, 0)});
  Board(0).PostMessage({Msg(70, 0)});
  Board(0).PostMessage({Msg(72, 0), 0xBEEF});
  ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);

  EXPECT_EQ(t31Calls.done, std::vector<int>{64});
  ASSERT_EQ(t31Calls.moreLists.size(), 1u);
  EXPECT_EQ(t31Calls.moreLists[0], std::make_pair(29, 0));
  EXPECT_EQ(t31Calls.moreClusters, std::vector<int>{3});
  ASSERT_EQ(t31Calls.recorded.size(), 5u);
  auto const& fade = t31Calls.recorded[0];
  EXPECT_EQ(fade.track, 2);
  EXPECT_EQ(fade.entry.Cluster().ID(), 0x10000123u);
  EXPECT_EQ(fade.entry.InSample() & 0x7FFFFF, 0x10u);
  EXPECT_TRUE(fade.entry.InFade());
  EXPECT_TRUE(fade.entry.OutFade());
  EXPECT_TRUE(fade.entry.PunchOut());
  EXPECT_TRUE(t31Calls.recorded[1].entry.PunchOut());
  EXPECT_FALSE(t31Calls.recorded[1].entry.OutFade());
  EXPECT_FALSE(t31Calls.recorded[2].entry.PunchOut());
  // Board 0's queue is drained before board 1's.
  auto const& silence = t31Calls.recorded[4];  // board 1's track 1
  EXPECT_EQ(silence.track, 25);
  EXPECT_TRUE(silence.entry.IsSilent());
  EXPECT_EQ(silence.entry.InSample(), 0x11u);
  EXPECT_EQ(silence.entry.OutSample(), 0x222222u);
  auto const& punch = t31Calls.recorded[3];
  EXPECT_EQ(punch.track, 6);
  EXPECT_TRUE(punch.entry.PunchOut());
  EXPECT_TRUE(punch.entry.OutFade());
  EXPECT_EQ(punch.entry.OutSample() & 0x7FFFFF, 0x200u);
  // SCSI error, check condition, the board's own code, the fault, an unknown message.
  EXPECT_EQ(t31Calls.errors, (std::vector<int>{12, 14, 133, 119, 1}));
}

TEST_F(T31Fixture, LostMessagesBecomeHostTooSlow) {
  ASSERT_EQ(Start(), 0);
  t31Calls.Clear();
  for (size_t i = 0; i < sim::t31::Board::kFifoEntries + 3; ++i) Board(0).PostMessage({Msg(67, 1)});
  ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);
  EXPECT_EQ(t31Calls.moreClusters.size(), sim::t31::Board::kFifoEntries);
  EXPECT_EQ(t31Calls.errors, std::vector<int>{ERR_HOST_TOO_SLOW});
}

TEST_F(T31Fixture, RefusedCommandIsReportedNeverDone) {
  ASSERT_EQ(Start(), 0);
  t31Calls.Clear();
  Board(0).RefuseCommand(T31::kGo);
  EXPECT_EQ(theJR37->Go(0xFFFFFFFF), ERR_CANT_EXECUTE);
  Run(10000);
  EXPECT_TRUE(t31Calls.done.empty());
  EXPECT_FALSE(Board(0).Going());
  // A command the board does not know is refused the same way.
  uint32_t cmd[3] = {3, 99, 0};
  uint32_t result = 0;
  EXPECT_EQ(theJR37->SendCommand(cmd, &result, -1, 45), ERR_CANT_EXECUTE);
}

TEST_F(T31Fixture, GoAndPauseHappenOnTheirSample) {
  ASSERT_EQ(Start(), 0);  // 48 kHz
  t31Calls.Clear();
  unsigned long counter = 0;
  ASSERT_EQ(theJR37->ReadCounter(&counter), 0);
  unsigned long const at = counter + 48000;  // one second ahead
  ASSERT_EQ(theJR37->Go(at), 0);
  ExpectGoesOneSecondLater();
  // The position runs from the go's own sample.
  Run(500000);
  EXPECT_EQ(Board(0).Position(), 24000);

  ASSERT_EQ(theJR37->Pause(SampleNumber(30000)), 0);
  Run(100000);
  EXPECT_TRUE(Board(0).Going());
  Run(25000);
  EXPECT_FALSE(Board(0).Going());
  EXPECT_EQ(Board(0).Position(), 30000);
  EXPECT_EQ(t31Calls.done, (std::vector<int>{65, 67, 64}));
  // Out of "going" before each done arrived.
  EXPECT_FALSE(t31Calls.goingAtDone[1]);
  EXPECT_FALSE(t31Calls.goingAtDone[2]);
  // An immediate go answers done at once.
  ASSERT_EQ(theJR37->Go(0xFFFFFFFE), 0);
  ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);
  EXPECT_EQ(t31Calls.done.back(), 65);
}

// Linked units reset their counters to the host's uptime in samples and
// schedule starts on its low 24 bits, as the link sends them: a start must
// wait for its sample however long the host has been up (2^31 samples at
// 48 kHz is under 12.5 hours).
TEST_F(T31Fixture, AGoOnA24BitCountWaitsForItsSampleAtAnyUptime) {
  struct Case {
    char const* name;
    bigtime_t uptime;
  };
  for (Case const c : {Case{"just booted", 1000000}, Case{"an hour", 3600000000LL},
                       Case{"12.6 hours", 45360000000LL}, Case{"two days", 172800000000LL}}) {
    SCOPED_TRACE(c.name);
    platform::Clock::Get().SetVirtual(c.uptime);
    ASSERT_EQ(Start(), 0);  // 48 kHz
    ASSERT_EQ(theJR37->ResetAndHold(), 0);
    t31Calls.Clear();
    unsigned long counter = 0;
    ASSERT_EQ(theJR37->ReadCounter(&counter), 0);
    ASSERT_EQ(counter, Board(0).Counter());
    // The counter now counts the uptime (in 32 bits), a little past it after start-up.
    uint32_t const since =
        static_cast<uint32_t>(counter) - static_cast<uint32_t>(c.uptime * 48 / 1000);
    ASSERT_LT(since, 48000u * 10);
    ASSERT_EQ(theJR37->Go((counter + 48000) & 0xFFFFFF), 0);  // one second ahead
    ExpectGoesOneSecondLater();
    theJR37->Shutdown();
    delete theJR37;
    sim::t31::UninstallBoards();
  }
}

TEST_F(T31Fixture, SampleRateComesFromTheRateProvider) {
  ASSERT_EQ(Start(), 0);
  uint32_t rate = 48000;
  Board(0).SetRateProvider([&rate] { return rate; });
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  Run(1000000);
  EXPECT_EQ(Board(0).Position(), 48000);
  rate = 44100;  // varispeed: the next stretch runs at the new pace
  Run(1000000);
  EXPECT_EQ(Board(0).Position(), 48000 + 44100);
}

// A slip of no tracks slips the whole timeline: the position the status
// reports moves with it, while a go waits and while going (the standard
// board takes the amount in 16-sample steps); a slip of tracks leaves it.
TEST_F(T31Fixture, ASlipOfNoTracksMovesThePosition) {
  for (int model : {0, 1}) {
    SCOPED_TRACE(model == 1 ? "Plus" : "standard");
    sim::t31::BoardConfig config;
    config.model = model;
    ASSERT_EQ(Start(config), 0);  // 48 kHz
    t31Calls.Clear();
    unsigned long counter = 0;
    ASSERT_EQ(theJR37->ReadCounter(&counter), 0);
    ASSERT_EQ(theJR37->Go(counter + 48000), 0);
    unsigned short queued = 0;
    ASSERT_EQ(theJR37->Slip(T31Mask(), 0x860, &queued), 0);
    EXPECT_EQ(Board(0).Position(), 0x860);
    ASSERT_EQ(theJR37->Slip(T31Mask(1, 0), 0x400, &queued), 0);
    EXPECT_EQ(Board(0).Position(), 0x860);
    ExpectGoesOneSecondLater();
    Run(500000);
    EXPECT_EQ(Board(0).Position(), 0x860 + 24000);
    ASSERT_EQ(theJR37->Slip(T31Mask(), -0x400, &queued), 0);
    EXPECT_EQ(Board(0).Position(), 0x460 + 24000);
    SampleNumber at;
    unsigned long count = 0;
    long long time = 0;
    ASSERT_GE(theJR37->GetStatus(&at, &count, &time, 0), 0);
    EXPECT_EQ(at.Sample(), 0x460 + 24000);
    theJR37->Shutdown();
    delete theJR37;
    sim::t31::UninstallBoards();
  }
}

TEST_F(T31Fixture, CueAsksForPlayListsAtOnceAndPlaysThem) {
  sim::t31::BoardConfig config;
  config.output = "capture";
  config.samplesPerCluster = 1024;
  ASSERT_EQ(Start(config), 0);
  t31Calls.Clear();
  std::vector<int32_t> audio(1024);
  for (int i = 0; i < 1024; ++i) audio[i] = i * 100 - 50000;
  Board(0).Store()->Write(0x10000007, 0, audio.data(), audio.size());
  ASSERT_EQ(theJR37->SetPlaybackTracks(1, 0, T31Mask(1u << 3, 0)), 0);
  ASSERT_EQ(theJR37->Cue(3, 0, 0), 0);
  ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);
  ASSERT_EQ(t31Calls.moreLists.size(), 1u);
  EXPECT_EQ(t31Calls.moreLists[0], std::make_pair(3, 1));
  Playlist lists[8] = {Playlist(ClusterID(0x10000007), 16, 1024), Playlist(),
                       Playlist(ClusterID(0x10000007), 0, 512)};
  lists[1].MakeSilent(100);
  lists[3].MakeSilent(10000);
  for (int i = 4; i < 8; ++i) lists[i].MakeSilent(10000);
  ASSERT_EQ(theJR37->MorePlaylists(3, lists, 0), 0);
  ASSERT_EQ(theJR37->MorePlaylists(3, lists + 4, 0), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  Run(100000);  // 4800 samples
  auto const out = static_cast<sim::t31::CaptureSink&>(*Board(0).Output()).Channel(3);
  ASSERT_EQ(out.size(), 4800u);
  for (int i = 0; i < 1008; ++i) ASSERT_EQ(out[i], audio[16 + i]) << i;
  for (int i = 1008; i < 1108; ++i) ASSERT_EQ(out[i], 0) << i;
  for (int i = 0; i < 512; ++i) ASSERT_EQ(out[1108 + i], audio[i]) << i;
}

TEST_F(T31Fixture, RecordedClusterIsAnnouncedOnlyOnceOnTheDisk) {
  sim::t31::BoardConfig config;
  config.samplesPerCluster = 1000;
  ASSERT_EQ(Start(config), 0);
  t31Calls.Clear();
  ClusterID free[64];
  for (int i = 0; i < 64; ++i) free[i] = ClusterID(1, 100 + i);
  ASSERT_EQ(theJR37->MoreClusters(0, free, 0), 0);
  T31Mask const track5(1u << 5, 0);
  // From song time zero (the bias), recording 500 samples into a cluster of
  // the song's time grid.
  SampleNumber const zero(SampleNumber::kBias);
  long long const at = SampleNumber::kBias + 500;
  ASSERT_EQ(theJR37->SetSampleCount(zero, zero, SampleNumber(0)), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber(at), track5, T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  Run(75000);  // 3600 samples: the rest of the first cluster, two full, a part
  {
    // The recording track's meter shows what it records; another stays dark.
    unsigned short state, headroom;
    SampleNumber position;
    long meters[48] = {};
    unsigned long a, b;
    T31Mask flags;
    ASSERT_EQ(theJR37->GetStatus(&state, &position, &headroom, meters, &a, &b, &flags, 0), 0);
    EXPECT_GT(meters[5], 0);
    EXPECT_EQ(meters[6], 0);
  }
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);
  // The punch-in with its position, four clusters, the punch-out.
  ASSERT_EQ(t31Calls.recorded.size(), 6u);
  Playlist const in = t31Calls.recorded[0].entry;
  EXPECT_TRUE(in.IsSilent());
  EXPECT_FALSE(in.PunchOut());
  EXPECT_EQ(static_cast<long long>(in.InSample() * 0x1000000ull + in.OutSample()), at);
  unsigned long const ins[] = {500, 0, 0, 0}, outs[] = {1000, 1000, 1000, 600};
  for (int i = 0; i < 4; ++i) {
    auto const& r = t31Calls.recorded[i + 1];
    EXPECT_EQ(r.track, 5);
    EXPECT_TRUE(r.onDisk);
    EXPECT_EQ(r.entry.Cluster().ID(), free[i].ID());
    EXPECT_EQ(r.entry.InSample(), ins[i]) << i;
    EXPECT_EQ(r.entry.OutSample(), outs[i]) << i;
  }
  EXPECT_TRUE(t31Calls.recorded[5].entry.PunchOut());
  // The counter pattern proves the recording began at its place with no
  // gap; the first cluster is silent before it, the last after its end.
  auto const first = Board(0).Store()->Get(free[0].ID(), 1000);
  auto const second = Board(0).Store()->Get(free[1].ID(), 1000);
  auto const last = Board(0).Store()->Get(free[3].ID(), 1000);
  EXPECT_EQ(first[499], 0);
  EXPECT_EQ(first[500], sim::t31::CounterSource::Sample(5, at));
  EXPECT_EQ(first[999], sim::t31::CounterSource::Sample(5, at + 499));
  EXPECT_EQ(second[0], sim::t31::CounterSource::Sample(5, at + 500));
  EXPECT_EQ(last[599], sim::t31::CounterSource::Sample(5, at + 3099));
  EXPECT_EQ(last[600], 0);
}

// The board fills each cluster with as many samples as the host said the
// cluster's disk holds: its cluster bytes in samples of the set width.
TEST_F(T31Fixture, RecordedClustersHoldTheirDisksClusterSize) {
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(theJR37->SampleSize(24), 0);
  ASSERT_EQ(theJR37->SetSCSIDeviceParameters(1, 0x3000, 0x3000, 512, 0, 0), 0);
  t31Calls.Clear();
  ClusterID free[64];
  for (int i = 0; i < 64; ++i) free[i] = ClusterID(1, 100 + i);
  ASSERT_EQ(theJR37->MoreClusters(0, free, 0), 0);
  ASSERT_EQ(theJR37->Arm(SampleNumber::Immediate(), T31Mask(1u << 2, 0), T31Mask(), T31Mask()), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  Run(100000);  // 4800 samples
  ASSERT_EQ(theJR37->Pause(SampleNumber::Immediate()), 0);
  ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);
  ASSERT_EQ(t31Calls.recorded.size(), 4u);  // punch-in, full, partial, punch-out
  EXPECT_EQ(t31Calls.recorded[1].entry.OutSample(), 0x1000u);
  EXPECT_EQ(t31Calls.recorded[2].entry.OutSample(), 4800u - 0x1000u);
}

// ---- command words -------------------------------------------------------------------------

// Two tasks talking to one board at once (the engine's polls beside a
// disk's transfers): each gets the result of its own command, never the
// other's and never a time-out.
TEST_F(T31Fixture, CommandsOfTwoTasksAtOnceEachGetTheirOwnResult) {
  ASSERT_EQ(Start(), 0);
  struct Sender {
    uint32_t seed;
    int wrong = 0;
    int failed = 0;
  };
  auto body = [](void* data) -> int32 {
    auto* sender = static_cast<Sender*>(data);
    for (uint32_t i = 0; i < 3000; ++i) {
      uint32_t const a = (sender->seed + i) & 0xFFFFFF;
      uint32_t const b = (sender->seed * 7 + i * 3) & 0xFFFFFF;
      uint32_t cmd[4] = {4, 37, a, b};  // the board answers a ^ b
      uint32_t result = 0;
      if (theJR37->SendCommand(cmd, &result, 0, T31::kTimeout) != 0)
        sender->failed++;
      else if (result != (a ^ b))
        sender->wrong++;
    }
    return 0;
  };
  Sender senders[2] = {{0x111111}, {0x5A5A5A}};
  thread_id threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = spawn_thread(body, "TST:Commands", B_NORMAL_PRIORITY, &senders[t]);
    ASSERT_GE(threads[t], 0);
    ASSERT_EQ(resume_thread(threads[t]), B_OK);
  }
  for (thread_id t : threads) {
    status_t rc = 0;
    wait_for_thread(t, &rc);
  }
  for (Sender const& s : senders) {
    EXPECT_EQ(s.failed, 0) << std::hex << s.seed;
    EXPECT_EQ(s.wrong, 0) << std::hex << s.seed;
  }
}

TEST_F(T31Fixture, CommandWordsAsTheBoardReceivesThem) {
  ASSERT_EQ(Start(TwoBoards()), 0);
  Observe();
  auto last = [&] { return sent.back().words; };
  auto lastBoard = [&] { return sent.back().board; };

  ASSERT_EQ(theJR37->Cue(30, 2, 0x120), 0);
  EXPECT_EQ(lastBoard(), 1);
  EXPECT_EQ(last(), (std::vector<uint32_t>{5, 45u << 16 | 3, 6, 2, 0x12}));

  ASSERT_EQ(theJR37->Go(0x01ABCDEF), 0);
  EXPECT_EQ(last()[2], 0xABCDEFu);
  EXPECT_EQ(last()[3], 0x01u);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFE), 0);
  EXPECT_EQ(last()[2], 0xFFFFFEu);
  EXPECT_EQ(last()[3], 0xFFFFFFu);

  sent.clear();
  ASSERT_EQ(theJR37->WriteKelchip(9, 12, 1), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(lastBoard(), 1);
  EXPECT_EQ(last()[2], 0x890C00u);
  EXPECT_EQ(Board(1).KelchipRegister(9), 12);

  ASSERT_EQ(theJR37->XfadeTime(256, 256, 1, 2, 4096, 16), 0);
  auto const xfade = last();
  EXPECT_EQ(std::vector<uint32_t>(xfade.begin() + 3, xfade.end()),
            (std::vector<uint32_t>{0x8000, 0x8000, 16, 0x800000 & 0xFFFFFF, 0x400000, 0, 0x800,
                                   0x80000, 256}));

  ASSERT_EQ(theJR37->Jog(0x00400000, 0xFFFFFFFF), 0);
  EXPECT_EQ(last()[2], 0x200000u);
  EXPECT_EQ(last()[3], 0xFFFFFFu);

  uint32_t cmd[3] = {3, 0, 2};
  uint32_t result = 0;
  ASSERT_EQ(theJR37->SendCommand(cmd, &result, 0, 2000), 0);
  EXPECT_EQ(last()[1] >> 16, 1800u);

  sent.clear();
  unsigned short slipped = 0;
  ASSERT_EQ(theJR37->Slip(T31Mask(1, 2), 0x40, &slipped), 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].words[2], 1u);
  EXPECT_EQ(sent[1].words[2], 2u);
  EXPECT_EQ(sent[1].words[3], 4u);
  EXPECT_EQ(slipped, 4);

  std::vector<Playlist> four(4);
  ASSERT_EQ(theJR37->MorePlaylists(29, four.data(), 1), 0);
  EXPECT_EQ(lastBoard(), 1);
  EXPECT_EQ(last()[2], 0x85u);

  sent.clear();
  ASSERT_EQ(theJR37->GroupTracks(3, T31Mask(1, 1), 1), 0);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(last()[2], 255u);
  EXPECT_EQ(theJR37->TrackGroup(0), -1);
}

TEST_F(T31Fixture, StandardRoutingFillsTheOutputsItChose) {
  ASSERT_EQ(Start(), 0);
  Observe();
  int inputs[24];
  int outputs[28];
  for (int& i : inputs) i = 0;
  for (int& o : outputs) o = -1;
  ASSERT_EQ(theJR37->IORouting(inputs, outputs), 0);
  for (int t = 0; t < 24; ++t) EXPECT_EQ(sent.back().words[26 + t], uint32_t(t | 0x80)) << t;
  EXPECT_EQ(sent.back().words[50], 0x80u);
  EXPECT_EQ(sent.back().words[53], 0x83u);

  for (int o = 0; o < 24; ++o) outputs[o] = 0;
  ASSERT_EQ(theJR37->IORouting(inputs, outputs), 0);
  EXPECT_EQ(sent.back().words[26], 0u);
  for (int t = 1; t < 24; ++t) EXPECT_EQ(sent.back().words[26 + t], 28u) << t;
}

TEST_F(T31Fixture, SeamlessPunchTakesTheGroupsSpareChannel) {
  ASSERT_EQ(Start(), 0);
  Observe();
  ASSERT_EQ(theJR37->GroupTracks(0, T31Mask(0xFF, 0), 0), 0);
  uint32_t const code = 45u << 16 | 15;
  // Tracks 5 and 6 reach the group's limit of 2.
  ASSERT_EQ(theJR37->AssignChannels(T31Mask(0x60, 0), T31Mask(0x60, 0), 8, 2, 0), 0);
  EXPECT_EQ(sent.back().words, (std::vector<uint32_t>{5, code, 5, 6, 0xFFFFFF}));
  EXPECT_EQ(theJR37->SeamlessCount(0), 2);
  // Track 1 then takes the highest playing and recording track as its spare.
  ASSERT_EQ(theJR37->AssignChannels(T31Mask(0x62, 0), T31Mask(0x62, 0), 8, 2, 0), 0);
  EXPECT_EQ(sent.back().words, (std::vector<uint32_t>{5, code, 6 + 0x40, 1, 0xFFFFFF}));
  EXPECT_EQ(theJR37->SeamlessFlag(6), 1);
  EXPECT_EQ(theJR37->SeamlessFlag(1), 0);
  // A track whose group is -1 sends nothing.
  ASSERT_EQ(theJR37->AssignChannels(T31Mask(0x62 | 1u << 20, 0), T31Mask(0x62, 0), 8, 2, 0), 0);
  EXPECT_EQ(sent.back().words, (std::vector<uint32_t>{3, code, 0xFFFFFF}));
  // Track 5 stops playing and recording: its count goes twice, it leaves as 0xC0.
  ASSERT_EQ(theJR37->AssignChannels(T31Mask(0x42, 0), T31Mask(0x42, 0), 8, 2, 0), 0);
  EXPECT_EQ(sent.back().words, (std::vector<uint32_t>{4, code, 5 + 0xC0, 0xFFFFFF}));
  EXPECT_EQ(theJR37->SeamlessCount(0), 0);
}

TEST_F(T31Fixture, StatusRecordAndModelRules) {
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  Run(10000);
  unsigned short state = 0, headroom = 0;
  SampleNumber position;
  long meters[48] = {};
  unsigned long a = 0, b = 0;
  T31Mask flags;
  ASSERT_EQ(theJR37->GetStatus(&state, &position, &headroom, meters, &a, &b, &flags, 0), 0);
  EXPECT_EQ(position.Sample(), 480);
  EXPECT_EQ(state & 1, 1);
  EXPECT_EQ(headroom, 100);
  long long time = 0;
  ASSERT_EQ(theJR37->GetStatus(&position, &a, &time, 0), 0);
  EXPECT_EQ(time, platform::Clock::Get().Now());

  // Standard-board rules.
  struct {
    long long s;
    int mode;
    long long want;
  } const edits[] = {{0x1F, 0, 0x10}, {0x1F, 1, 0x20}, {0x1F, 2, 0x20},
                     {0x17, 0, 0x10}, {0x17, 1, 0x20}, {0x17, 2, 0x10}};
  for (auto const& e : edits)
    EXPECT_EQ(theJR37->EditBoundary(SampleNumber(e.s), e.mode).Sample(), e.want) << e.s << e.mode;
  SampleNumber s(0x500C);
  unsigned long c = 0x100C;
  theJR37->AdjustCueAndGoBoundary(&s, &c, 0);
  EXPECT_EQ(c, 0x1000u);
  EXPECT_EQ(s.Sample(), 0x5000);
  EXPECT_EQ(theJR37->InterleaveFactor(48000), 1);
  EXPECT_EQ(theJR37->InterleaveFactor(48001), 2);
  EXPECT_EQ(theJR37->InterleaveFactor(96000), 2);
  EXPECT_EQ(theJR37->InterleaveFactor(96001), 4);
  EXPECT_EQ(theJR37->CounterFrequencyAdjustment(), 1012);
}

TEST_F(T31Fixture, PlusBoardRules) {
  sim::t31::BoardConfig config;
  config.model = 1;
  ASSERT_EQ(Start(config), 0);
  SampleNumber s(0x5005);
  unsigned long c = 0x1005;
  theJR37->AdjustCueAndGoBoundary(&s, &c, 0);
  EXPECT_EQ(c, 0x1000u);
  EXPECT_EQ(s.Sample(), 0x5000);
  EXPECT_EQ(theJR37->CueBoundary(SampleNumber(0x17), 0).Sample(), 0x17);
  EXPECT_EQ(theJR37->InterleaveFactor(192000), 1);
  EXPECT_EQ(theJR37->MaxJogFactor(), 4);
  EXPECT_TRUE(theJR37->CanMirrorDisks());
  Observe();
  ASSERT_EQ(theJR37->Jog(0x00400000, 0x12345678), 0);
  EXPECT_EQ(sent.back().words[2], 0x100000u);
  // Sample positions carry 12 high bits on the Plus board.
  ASSERT_EQ(theJR37->Pause(SampleNumber(0xABC123456LL)), 0);
  EXPECT_EQ(sent.back().words[3], 0xABCu);
}

TEST_F(T31Fixture, ThresholdDetectorLatchesThePeak) {
  sim::t31::BoardConfig config;
  config.samplesPerCluster = 4800;
  ASSERT_EQ(Start(config), 0);
  // Track 0 plays rising then falling levels, one level per 10 ms status poll.
  int const levels[] = {0x100, 0x300, 0x500, 0x400, 0x200};
  std::vector<int32_t> audio(4800);
  for (int i = 0; i < 4800; ++i) audio[i] = levels[i / 480 % 5] << 8;
  Board(0).Store()->Write(0x10000001, 0, audio.data(), audio.size());
  Playlist lists[4];
  for (auto& l : lists) l = Playlist(ClusterID(0x10000001), 0, 4800);
  ASSERT_EQ(theJR37->SetPlaybackTracks(1, 0, T31Mask(1, 0)), 0);
  ASSERT_EQ(theJR37->Cue(0, 0, 0), 0);
  ASSERT_EQ(theJR37->MorePlaylists(0, lists, 0), 0);
  theJR37->SetThresholdLevel(0x2);  // 0x20000 after the shift; meters are level << 8
  ASSERT_EQ(theJR37->Go(0xFFFFFFFF), 0);
  for (int poll = 0; poll < 5; ++poll) {
    Run(10000);
    unsigned short state, headroom;
    SampleNumber position;
    long meters[48];
    unsigned long a, b;
    T31Mask flags;
    ASSERT_EQ(theJR37->GetStatus(&state, &position, &headroom, meters, &a, &b, &flags, 0), 0);
  }
  EXPECT_EQ(theJR37->GetThresholdSample(0).Sample(), 3 * 480);
}
