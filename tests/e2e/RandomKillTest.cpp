// kill -9 at a random moment of the record cycle (while recording, just
// after STOP, in the automatic save after it, in the save on the way out),
// over a disk that keeps its earlier takes on the same tracks from trial to
// trial. After every kill the next start restores the disk; then every wave
// file on it is read back with mtools and checked sample for sample, the
// disk is checked with fsck.fat, and the tracks are played back. Before
// that start, up to two starts may end before the disk's question is
// answered (quit or killed at it, RECOVER left half way or answered to its
// end, IGNORE then NO, IGNORE then YES then NO): the take must outlive
// them. A trial is kept only when every take is back and plays. Each
// trial records its own counter (the pattern moved on by an offset of the
// trial), so a track that plays an earlier take where the new one belongs
// plays the wrong counter.
//
// MORVU_KILL_TRIALS sets the number of trials (a few by default),
// MORVU_KILL_SEED the seed (printed with every failure). MORVU_KILL_IMPORTS
// sets the number of kills at a random moment of a WAV import over the
// same kind of disk (none by default: ImportKillTest makes one).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "sim/t31/AudioIO.h"
#include "tests/e2e/ImportSteps.h"
#include "tests/e2e/KillTest.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/e2e/UnclosedStart.h"
#include "tests/support/FsckFat.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

constexpr int kDefaultTrials = 3;

int EnvInt(char const* name, int fallback) {
  char const* v = std::getenv(name);
  return v != nullptr && v[0] != 0 ? std::atoi(v) : fallback;
}

// The LCD counter "HH:MM:SS:FF.SS" in seconds, frames counted at 30 a
// second at most, so never more than the position; -1 without one.
double CounterLowerBound(std::string const& line) {
  int const s = CounterSeconds(line);
  if (s < 0 || line.size() < 11 || line[8] != ':') return -1;
  int const frames = (line[9] - '0') * 10 + (line[10] - '0');
  return s + frames / 30.0;
}

// The counter once the LCD has settled after STOP: the lamp lights before
// the last refresh of the counter reaches the panel (seed 31 read 2.6 s of a
// take that stopped at 2.715 s). Settled: the same for half a second, in
// which a moving counter changes many times (or the program was killed);
// at most five seconds.
double SettledCounterLowerBound(Session const& s) {
  std::string line = s.panel.Line(0);
  auto since = Clock::now();
  WaitUntil(
      [&] {
        std::string const now = s.panel.Line(0);
        if (now != line) {
          line = now;
          since = Clock::now();
        }
        return Clock::now() - since >= std::chrono::milliseconds(500);
      },
      seconds(5));
  return CounterLowerBound(line);
}

// How far the counter input of a trial runs ahead of the position.
uint32_t TrialOffset(int trial) {
  return (static_cast<uint32_t>(trial) + 1) * 40503u & kCounterMask;
}

// What a track plays on the time line: from each `from` on (ascending), the
// counter recorded with that offset; nothing from `end` on.
struct Laid {
  std::vector<std::pair<size_t, uint32_t>> from;
  size_t end = 0;
};

// The track's layout with a take from zero to `takeEnd` over it. The
// take's punch-out crossfade (no longer than kHead) lies over what follows
// it: what the track held ends under it when it ended that close after the
// take (seed 692607027: a take ended 17 samples before the earlier one).
Laid Over(Laid const& was, uint32_t offset, size_t takeEnd) {
  Laid now;
  if (takeEnd > 0) now.from.push_back({0, offset});
  size_t end = takeEnd;
  for (size_t k = 0; k < was.from.size(); ++k) {
    size_t const next = k + 1 < was.from.size() ? was.from[k + 1].first : was.end;
    if (next > takeEnd + kHead) {
      now.from.push_back({std::max(was.from[k].first, takeEnd), was.from[k].second});
      end = next;
    }
  }
  now.end = end;
  return now;
}

// How far the output plays the layout from the song's start, each stretch
// its own take's counter, across breaks no longer than a punch's fades;
// 0 when it never plays it.
size_t PlaysLaid(std::vector<int32_t> const& v, int channel, Laid const& laid) {
  if (laid.from.empty()) return 0;
  auto expected = [&](size_t position) {
    uint32_t offset = laid.from.front().second;
    for (auto const& [from, o] : laid.from)
      if (from <= position) offset = o;
    return sim::t31::CounterSource::Sample(channel, position + offset);
  };
  auto const at = StartOfTake(v, expected);
  if (at == v.end()) return 0;
  size_t i = static_cast<size_t>(at - v.begin());
  size_t position = kHead;
  size_t end = kHead;
  for (size_t missed = 0; i < v.size() && missed <= kTail; ++i, ++position) {
    if (v[i] == expected(position)) {
      end = position + 1;
      missed = 0;
    } else {
      ++missed;
    }
  }
  return end;
}

enum Phase { kRecording, kAfterStop, kAutoSave, kQuitSave, kPhases };
char const* const kPhaseNames[] = {"while recording", "just after STOP", "in the automatic save",
                                   "in the save on quit"};

class RandomKillTest : public KillTest {
 protected:
  RandomKillTest() : KillTest("kill") {}

  // A failed trial's word: where its logs are only when they stay.
  std::string Failed() const {
    return testsupport::TempMachineRoot::KeepsFailed()
               ? "FAILED, logs in " + machine.root
               : "FAILED (its folder is removed; MORVU_KEEP_FAILED=1 keeps it with the logs)";
  }

  // fsck.fat's findings that mean lost or shared audio.
  std::string FsckFindings() {
    std::string const part = machine.Path("partition.img");
    if (!fsckfat::CopyPartition(Image(), part)) return "can't copy the partition";
    ToolResult const fsck = RunTool({"fsck.fat", "-n", part});
    std::filesystem::remove(part);
    std::string found;
    for (std::string const& line : Lines(fsck.out))
      for (char const* bad : {"share clusters", "free cluster", "Assuming EOF", "cross-linked",
                              "bad cluster", "beyond end"})
        if (line.find(bad) != std::string::npos) found += line + "\n";
    return found.empty() ? "" : found + "--- fsck.fat:\n" + fsck.out;
  }
};

// What a track must play after a take over an earlier one: the earlier
// take's rest only when it outlasts the new take's punch-out crossfade.
TEST(RandomKillLayout, AnEarlierTakeEndingUnderTheCrossfadeIsNotExpectedToPlay) {
  Laid const earlier = Over({}, 7, 223729);
  struct Case {
    size_t takeEnd;
    size_t end;         // what must play at least
    size_t lastFrom;    // where the last stretch begins
    uint32_t lastTake;  // and whose counter it is
  } const cases[] = {
      {223712, 223712, 0, 9},                  // 17 samples of it left: under the fade
      {223729 - kHead, 223729 - kHead, 0, 9},  // no more than the fade
      {223729 - kHead - 1, 223729, 223729 - kHead - 1, 7},
      {100000, 223729, 100000, 7},
      {230000, 230000, 0, 9},  // the new take covers it
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.takeEnd);
    Laid const now = Over(earlier, 9, c.takeEnd);
    EXPECT_EQ(now.end, c.end);
    ASSERT_FALSE(now.from.empty());
    EXPECT_EQ(now.from.front(), (std::pair<size_t, uint32_t>{0, 9}));
    EXPECT_EQ(now.from.back(), (std::pair<size_t, uint32_t>{c.lastFrom, c.lastTake}));
  }
}

TEST_F(RandomKillTest, EveryTakeSurvivesAKillAnywhereInTheRecordCycle) {
  int const trials = EnvInt("MORVU_KILL_TRIALS", kDefaultTrials);
  unsigned const seed = static_cast<unsigned>(
      EnvInt("MORVU_KILL_SEED", static_cast<int>(std::random_device{}() & 0x7FFFFFFF)));
  SCOPED_TRACE("MORVU_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<>(lo, hi)(rng);
  };

  // What each earlier take was after its trial: it must stay so.
  std::map<std::string, Take> kept;
  // What each track plays from zero, take by take.
  std::map<int, Laid> onTrack;
  int counts[kPhases] = {};
  // Interrupted starts by kind, and of them those the question came to.
  int interruptions[static_cast<int>(Interruption::kInterruptions)] = {};
  int atQuestion[static_cast<int>(Interruption::kInterruptions)] = {};
  for (int trial = 0; trial < trials; ++trial) {
    int const first = (rng() % 2) * 2 + 1;  // tracks 1-2 or 3-4
    double const length = uniform(2.0, 5.0);
    auto const phase = static_cast<Phase>(rng() % kPhases);
    double const delay = phase == kRecording   ? uniform(0.2, length)
                         : phase == kAfterStop ? uniform(0.0, 0.65)
                         : phase == kAutoSave  ? uniform(0.0, 0.6)
                                               : uniform(0.0, 1.5);
    ++counts[phase];
    std::vector<Interruption> interrupted(rng() % 3);
    for (Interruption& how : interrupted)
      how = static_cast<Interruption>(rng() % static_cast<unsigned>(Interruption::kInterruptions));
    std::string what = "trial " + std::to_string(trial) + ": tracks " + std::to_string(first) +
                       "-" + std::to_string(first + 1) + ", " +
                       std::to_string(length).substr(0, 4) + " s, killed " + kPhaseNames[phase] +
                       " after " + std::to_string(delay).substr(0, 5) + " s";
    for (Interruption how : interrupted) what += std::string(", then ") + InterruptionName(how);
    SCOPED_TRACE(what);
    std::set<std::string> before;
    for (auto const& [name, take] : kept) before.insert(name);

    // The take, and the kill.
    double stopped = -1;  // the take's length by the LCD at STOP
    bool saveBegun = false;
    std::map<std::string, unsigned long long> copied;
    uint32_t const offset = TrialOffset(trial);
    {
      Machine("counter:" + std::to_string(offset), "null");
      Session s(machine.root);
      std::future<double> settled;  // ends before the session it reads
      ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
      ASSERT_TRUE(s.LocateZero()) << s.Seen();
      ASSERT_TRUE(s.Arm(first, first + 1)) << s.Seen();
      ASSERT_TRUE(s.Record()) << s.Seen() << s.program.Output();
      auto const recording = Clock::now();
      auto at = [](Clock::time_point from, double sec) {
        return from +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sec));
      };
      if (phase == kRecording) {
        std::this_thread::sleep_until(at(recording, delay));
      } else {
        std::this_thread::sleep_until(at(recording, length));
        size_t const logged = s.program.Output().size();
        ASSERT_TRUE(s.Stop()) << s.Seen();
        auto const stop = Clock::now();
        // Read beside the trial, so that the kill keeps its moment.
        settled = std::async(std::launch::async, [&s] { return SettledCounterLowerBound(s); });
        if (phase == kAfterStop) {
          std::this_thread::sleep_until(at(stop, delay));
        } else if (phase == kAutoSave) {
          ASSERT_TRUE(WaitUntil(
              [&] {
                return s.program.Output().find("Saving state ...", logged) != std::string::npos;
              },
              seconds(10)))
              << s.program.Output();
          std::this_thread::sleep_until(at(Clock::now(), delay));
        } else {
          ::kill(s.program.Pid(), SIGINT);
          std::this_thread::sleep_until(at(Clock::now(), delay));
        }
        std::string const log = s.program.Output();
        saveBegun = log.find("Saving state ...", logged) != std::string::npos ||
                    log.find("Saving all projects ...", logged) != std::string::npos;
      }
      s.program.Kill();
      if (settled.valid()) stopped = settled.get();
      // Kept with the machine root when the trial fails.
      machine.WriteFile("killed.log", s.program.Output());
      copied = TakeInCopies(machine.root);
      // The take's STOP lays it by the region list's rules.
      EXPECT_EQ(Faults(s.program.Output()), "") << "in the run that was killed";
    }

    // Starts that end before the answer leave the disk as they found it.
    bool open = false;
    for (Interruption how : interrupted) {
      bool asked = false;
      ASSERT_EQ(InterruptedStart(machine.root, how, &asked), "") << InterruptionName(how);
      if (open) {
        EXPECT_TRUE(asked) << "a start before the answer closed the disk";
      }
      open = open || asked;
      ++interruptions[static_cast<int>(how)];
      if (asked) ++atQuestion[static_cast<int>(how)];
    }

    // The next start restores the disk; the tracks are played from zero.
    std::map<int, std::vector<int32_t>> played;
    {
      Machine("silence", "wav:out.wav");
      Session s(machine.root);
      // A disk left open mid-take asks how to go on; mounting it rebuilds
      // the take from the copies.
      bool asked = false;
      ASSERT_TRUE(s.UpMountingUnclosed(&asked));
      if (open) {
        EXPECT_TRUE(asked) << "the disk was closed before the answer";
      }
      if (asked) {
        EXPECT_TRUE(
            s.program.WaitFor("CFT: The take is rebuilt from the recovery copies", seconds(30)));
      }
      ASSERT_TRUE(s.PlayFromZero(6, seconds(20)));
      ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
      machine.WriteFile("restart.log", s.program.Output());
      EXPECT_EQ(Faults(s.program.Output()), "") << "in the start after the kill";
      for (int channel = 0; channel < 4; ++channel)
        played[channel] = ReadWav24(OutputChannel(machine.root, channel));
    }

    std::string const fsck = FsckFindings();
    EXPECT_EQ(fsck, "");
    std::map<std::string, Take> const now = Takes();
    for (auto const& [name, take] : now) {
      SCOPED_TRACE(name);
      EXPECT_EQ(take.fault, "");
      auto const was = kept.find(name);
      if (was == kept.end() || !take.fault.empty()) continue;
      // An earlier file keeps its samples (a trim may only drop clusters
      // from its end; one that no track nor undo level uses any more may be
      // reclaimed, and what the tracks play is checked below).
      EXPECT_LE(take.samples, was->second.samples);
      for (size_t b = 0; b + 1 < take.blocks.size() && b < was->second.blocks.size(); ++b)
        EXPECT_EQ(take.blocks[b], was->second.blocks[b]) << "cluster " << b << " changed";
    }

    // Each track as it plays from zero: this trial's take (its own counter)
    // on its tracks as far as it was kept, then what they held; every other
    // track as before.
    for (int channel = 0; channel < 4; ++channel) {
      SCOPED_TRACE("channel " + std::to_string(channel));
      Laid const held = onTrack[channel];
      size_t const was = held.end;
      if (channel != first - 1 && channel != first) {
        size_t const end = PlaysLaid(played[channel], channel, held);
        EXPECT_EQ(end, was) << "a track this take did not touch changed";
        onTrack[channel].end = end;
        continue;
      }
      size_t const taken = PlayedEnd(played[channel], channel, offset);
      Laid laid = Over(held, offset, taken);
      size_t const end = PlaysLaid(played[channel], channel, laid);
      EXPECT_GE(end, laid.end) << "the track lost what it held after the take (to "
                               << static_cast<double>(was) / kRate << " s)";
      laid.end = end;
      onTrack[channel] = laid;
      size_t copiedSamples = 0;
      for (auto const& [name, bytes] : copied)
        if (before.count(name) == 0 && now.count(name) != 0 && now.at(name).channel == channel)
          copiedSamples = std::max<size_t>(copiedSamples, bytes / 3);
      double const got = static_cast<double>(taken) / kRate;
      double const copiedSeconds = static_cast<double>(copiedSamples) / kRate;
      double const fade = static_cast<double>(kHead) / kRate;
      if (phase == kRecording) {
        // Counter-exact up to the copies' last flush at least (the disk
        // may hold clusters written after it), never past the kill.
        EXPECT_GE(got, copiedSeconds - fade);
        EXPECT_LE(got, delay + fade);
      } else if (!saveBegun) {
        // The copies hold whole clusters, the last one silent after the
        // take's end: they promise no more than the take itself.
        EXPECT_GE(got, std::min(copiedSeconds, stopped) - fade) << "stopped at " << stopped << " s";
        EXPECT_LE(got, stopped + 0.1);
      } else {
        // Stopped before the save began: whole.
        EXPECT_GE(got, stopped - 0.05) << "stopped at " << stopped << " s";
      }
    }
    std::printf("[ kill ] %s: %s\n", what.c_str(), HasFailure() ? Failed().c_str() : "kept");
    std::fflush(stdout);
    if (HasFailure()) return;
    kept = now;
  }
  std::printf(
      "[ kills ] %d trials, seed %u: %d while recording, %d after STOP, %d in the "
      "automatic save, %d in the save on quit\n",
      trials, seed, counts[kRecording], counts[kAfterStop], counts[kAutoSave], counts[kQuitSave]);
  for (int i = 0; i < static_cast<int>(Interruption::kInterruptions); ++i)
    std::printf("[ kills ] then %s: %d (%d at the question)\n",
                InterruptionName(static_cast<Interruption>(i)), interruptions[i], atQuestion[i]);
}

// kill -9 at a random moment of an import of a WAV file from the archive
// volume, from its first written cluster to a little after its end, over a
// disk that holds a saved take. After each kill the next start mounts the
// disk; the take's project file, the take's files and the source file are
// as they were, and fsck.fat finds nothing wrong with a take's file (the
// import's own files may be cut short: they belong to no project).
TEST_F(RandomKillTest, EveryTakeSurvivesAKillAnywhereInAnImport) {
  int const trials = EnvInt("MORVU_KILL_IMPORTS", 0);
  if (trials <= 0) GTEST_SKIP() << "MORVU_KILL_IMPORTS sets the number of imports to kill";
  unsigned const seed = static_cast<unsigned>(
      EnvInt("MORVU_KILL_SEED", static_cast<int>(std::random_device{}() & 0x7FFFFFFF)));
  SCOPED_TRACE("MORVU_KILL_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);

  // A take on tracks 1-4, saved on the way out.
  Machine("counter:0", "null");
  std::map<std::string, Take> before;
  std::string project;
  ASSERT_NO_FATAL_FAILURE(SaveATake(1, 4, 3, seconds(20), &before, &project));
  ASSERT_TRUE(SetPrefsValue(machine.root, "ShowSize", 0));
  // A minute of CD audio: the conversion to the project's rate keeps the
  // import busy for a few seconds.
  std::string const source = machine.Path("volumes/ARCHIVE/IMPORTS/T01 minute.wav");
  std::string sourceBytes;
  ASSERT_NO_FATAL_FAILURE(ImportSource(source, 60, &sourceBytes));

  for (int trial = 0; trial < trials; ++trial) {
    double const delay = std::uniform_real_distribution<>(0.0, 4.0)(rng);
    std::string const what = "import " + std::to_string(trial) + ": killed " +
                             std::to_string(delay).substr(0, 5) + " s after it began writing";
    SCOPED_TRACE(what);
    bool ended = false;  // the import had ended at the kill
    {
      Session s(machine.root);
      ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
      ASSERT_TRUE(ImportUpToItsStart(s, "IMPORTS")) << s.Seen() << s.program.Output();
      size_t const logged = s.program.Output().size();
      ASSERT_TRUE(s.program.Type("\r")) << s.Seen();
      ASSERT_TRUE(WaitUntil(
          [&] {
            return s.program.Output().find("Import T01 minute.wav", logged) != std::string::npos;
          },
          seconds(20)))
          << s.program.Output().substr(logged) << s.Seen();
      std::this_thread::sleep_for(std::chrono::duration<double>(delay));
      ended = s.panel.Line(0).find("IMPORT COMPLETE") != std::string::npos;
      s.program.Kill();
      machine.WriteFile("killed.log", s.program.Output());
    }
    {
      Session s(machine.root);
      ASSERT_TRUE(s.UpMountingUnclosed());
      ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
      machine.WriteFile("restart.log", s.program.Output());
      EXPECT_EQ(Faults(s.program.Output()), "") << "in the start after the kill";
    }
    for (std::string const& finding : e2e::FsckFindings(Image()))
      for (auto const& [name, take] : before)
        EXPECT_EQ(finding.find(name), std::string::npos) << "a take's file: " << finding;
    ExpectAsSaved(before, project, "the take's project changed");
    EXPECT_TRUE(ReadAll(source) == sourceBytes) << "the source file changed";
    std::printf("[ import kill ] %s%s: %s\n", what.c_str(), ended ? " (it had ended)" : "",
                HasFailure() ? Failed().c_str() : "kept");
    std::fflush(stdout);
    if (HasFailure()) return;
  }
  std::printf("[ import kills ] %d trials, seed %u\n", trials, seed);
}

}  // namespace
}  // namespace e2e
