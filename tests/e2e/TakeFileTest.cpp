// The take files of the audio disk as outside tools read them: copied out
// with mtools and read with libsndfile, every file's Broadcast-WAV time
// reference is the time of its data's first sample and its data chunk
// holds the whole take. Takes that begin off the cluster grid (from STOP
// and by a punch-in) and end inside a cluster (a punch-out) are placed by
// their headers where the recorder itself plays them. With the boards set
// to another rate than the project's, the boards, the project and the
// headers agree.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/t31/AudioIO.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace take_file_test {
namespace {

constexpr int kProjectRate = 48000;

// One file of the AUDIO folder as read back.
struct TakeFile {
  std::string name;
  std::string fault;
  int rate = 0;
  unsigned long long reference = 0;  // the bext time reference
  std::vector<int32_t> samples;
  size_t lead = 0;  // silent samples in front of the take
  size_t last = 0;  // the last sounding sample
  int channel = -1;
};

// The data chunk of a RIFF file: its place and size; 0, 0 when none.
std::pair<size_t, size_t> DataChunk(std::string const& bytes) {
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    size_t const size = Le32(bytes, at + 4);
    if (bytes.compare(at, 4, "data") == 0) return {at + 8, size};
    at += 8 + size + (size & 1);
  }
  return {0, 0};
}

// The counter input gives sample k of the time line (from song time zero)
// the value of CounterSource::Sample(channel, k) as it is recorded.
TakeFile ReadTakeFile(std::string const& copy, std::string const& name) {
  TakeFile t;
  t.name = name;
  std::string const bytes = ReadAll(copy);
  auto const [data, dataBytes] = DataChunk(bytes);
  // A file holds whole clusters; its data chunk ends in the last of them.
  if (data == 0 || data + dataBytes > bytes.size() ||
      bytes.size() - (data + dataBytes) >= 3 * kClusterSamples) {
    t.fault = "a data chunk of " + std::to_string(dataBytes) + " bytes at " + std::to_string(data) +
              " in a file of " + std::to_string(bytes.size());
    return t;
  }
  SF_INFO info{};
  SNDFILE* f = sf_open(copy.c_str(), SFM_READ, &info);
  if (f == nullptr) {
    t.fault = "libsndfile cannot open it";
    return t;
  }
  SF_BROADCAST_INFO bext{};
  bool const hasBext = sf_command(f, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE;
  t.rate = info.samplerate;
  t.reference =
      static_cast<unsigned long long>(bext.time_reference_high) << 32 | bext.time_reference_low;
  t.samples.resize(static_cast<size_t>(info.frames));
  sf_count_t const got = sf_readf_int(f, t.samples.data(), info.frames);
  sf_close(f);
  for (int32_t& s : t.samples) s >>= 8;
  if (!hasBext) return t.fault = "no bext chunk", t;
  if (info.channels != 1 || got != info.frames) return t.fault = "not a mono file", t;
  if (static_cast<size_t>(info.frames) * 3 != dataBytes) return t.fault = "not 24-bit", t;
  while (t.lead < t.samples.size() && t.samples[t.lead] == 0) ++t.lead;
  if (t.lead == t.samples.size()) return t.fault = "silent", t;
  if (t.lead >= kClusterSamples) return t.fault = "a cluster of silence in front", t;
  t.last = t.samples.size() - 1;
  while (t.samples[t.last] == 0) --t.last;
  t.channel = static_cast<int>(static_cast<uint32_t>(t.samples[t.lead]) >> 18);
  auto input = [&](size_t i) {
    return sim::t31::CounterSource::Sample(t.channel, t.reference + i);
  };
  // Sample i of the data lies at the time reference + i. A crossfade file
  // mixes two takes of the same input, which may differ from it by a
  // rounding over the fade's length, no more.
  size_t mixed = 0, firstMixed = 0;
  for (size_t i = t.lead; i <= t.last; ++i)
    if (t.samples[i] != input(i) && mixed++ == 0) firstMixed = i;
  if (mixed > kHead) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%zu samples are not the input at the time reference %llu + i, from %zu (%06x, "
                  "not %06x)",
                  mixed, t.reference, firstMixed,
                  static_cast<unsigned>(t.samples[firstMixed]) & 0xFFFFFF,
                  static_cast<unsigned>(input(firstMixed)) & 0xFFFFFF);
    t.fault = text;
    return t;
  }
  // Behind the data chunk, in the rest of its last cluster, nothing of the
  // take: a chunk that ends early loses the take's tail to every reader.
  for (size_t at = data + dataBytes, i = t.samples.size(); at + 3 <= bytes.size(); at += 3, ++i) {
    auto const b = [&](size_t k) {
      return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    int32_t const v = static_cast<int32_t>(b(at) | b(at + 1) << 8 | b(at + 2) << 16);
    if (v != 0 && v == input(i)) {
      t.fault = "the take goes on behind the data chunk, at sample " + std::to_string(i);
      return t;
    }
  }
  return t;
}

std::vector<TakeFile> ReadTakeFiles(std::string const& image, std::string const& scratch) {
  std::vector<TakeFile> files;
  for (std::string const& file : AudioFiles(image)) {
    std::filesystem::remove(scratch);
    ToolResult const copied = Mtools({"mcopy", "-o", "-i", MtoolsImage(image), file, scratch});
    TakeFile t;
    if (copied.status != 0) {
      t.name = file;
      t.fault = "mcopy: " + copied.out;
    } else {
      t = ReadTakeFile(scratch, file);
    }
    files.push_back(std::move(t));
  }
  return files;
}

// What a track's output played of one channel's counter: its first value
// (the time of the take's first sample, modulo the counter) and how many
// samples follow it without a break; 0 samples when it played none.
struct Played {
  uint32_t first = 0;
  size_t samples = 0;
};
Played PlayedTake(std::vector<int32_t> const& v, int channel) {
  Played p;
  size_t j = 0;
  while (j < v.size() && v[j] == 0) ++j;
  if (j == v.size()) return p;
  p.first = static_cast<uint32_t>(v[j]) & kCounterMask;
  while (j + p.samples < v.size() &&
         v[j + p.samples] == sim::t31::CounterSource::Sample(channel, p.first + p.samples))
    ++p.samples;
  return p;
}

class TakeFileTest : public MachineRootTest {
 protected:
  TakeFileTest() : MachineRootTest("e2e") {}
  void Machine(std::string const& input, std::string const& output,
               std::string const& rate = "48000") {
    std::string ini = MachineIni(input, output);
    size_t const at = ini.find("rate = 48000");
    ini.replace(at, 12, "rate = " + rate);
    WriteIni(ini);
  }
  // Track t recorded from where the transport stands until the counter
  // shows `until` seconds, then disarmed.
  static void Take(Session& s, int t, int until) { ASSERT_TRUE(s.Take(t, t, until, seconds(15))); }
  // The project played from zero for `until` seconds into the WAV output.
  void PlayBack(int until) {
    Machine("silence", "wav:out.wav");
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.LocateZero()) << s.Seen();
    ASSERT_TRUE(s.Play()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(until, seconds(20))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  static void PunchIn(Session& s) {
    // PLAY held and RECORD punches in; PLAY alone punches out.
    ASSERT_TRUE(s.panel.Press(kPlay) && s.panel.Press(kRecord) && s.panel.Release(kRecord) &&
                s.panel.Release(kPlay));
    ASSERT_TRUE(WaitUntil([&] { return s.Lit(kRecordLamp); }, seconds(5))) << s.Seen();
  }
  static void PunchOut(Session& s) {
    ASSERT_TRUE(s.panel.Key(kPlay));
    ASSERT_TRUE(WaitUntil([&] { return !s.Lit(kRecordLamp); }, seconds(5))) << s.Seen();
  }
};

// Track 2 recorded from zero, on the grid; track 3 from where STOP left
// the transport, off the grid; then tracks 2 (over its take, with
// crossfades) and 4 (empty) punched in and out while playing. Each file
// holds the input sample for sample from its time reference, and the takes
// of tracks 3 and 4 as the recorder plays them lie whole inside their files.
TEST_F(TakeFileTest, TakesOffTheGridAndPunchesArePlacedWholeByTheirHeaders) {
  Machine("counter", "null");
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_NO_FATAL_FAILURE(Take(s, 2, 3));
    // From STOP where the take ended: inside a cluster.
    ASSERT_NO_FATAL_FAILURE(Take(s, 3, s.Position() + 2));

    ASSERT_TRUE(s.LocateZero()) << s.Seen();
    ASSERT_TRUE(s.Arm(2, 2) && s.Arm(4, 4)) << s.Seen();
    ASSERT_TRUE(s.Play()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(1, seconds(10))) << s.Seen();
    ASSERT_NO_FATAL_FAILURE(PunchIn(s));
    ASSERT_TRUE(s.WaitPosition(2, seconds(10))) << s.Seen();
    ASSERT_NO_FATAL_FAILURE(PunchOut(s));
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_TRUE(s.Arm(2, 2) && s.Arm(4, 4)) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "");
  }
  // Played back by the recorder from the project's regions.
  ASSERT_NO_FATAL_FAILURE(PlayBack(7));

  std::vector<TakeFile> const files = ReadTakeFiles(Image(), machine.Path("copied.wav"));
  ASSERT_GE(files.size(), 4u) << ListVolume(Image()).out;
  std::map<int, std::vector<TakeFile const*>> byChannel;
  bool offGrid = false;
  for (TakeFile const& f : files) {
    SCOPED_TRACE(f.name + ": time reference " + std::to_string(f.reference) + ", " +
                 std::to_string(f.samples.size()) + " samples, silent to " +
                 std::to_string(f.lead) + ", sounding to " + std::to_string(f.last));
    EXPECT_EQ(f.fault, "");
    EXPECT_EQ(f.rate, kProjectRate);
    if (!f.fault.empty()) continue;
    byChannel[f.channel].push_back(&f);
    if (f.lead > 0) offGrid = true;
  }
  EXPECT_TRUE(offGrid) << "no take began inside a cluster";
  EXPECT_EQ(byChannel.count(1), 1u) << "no file of track 2";
  // The takes of tracks 3 and 4 as played, each inside one file of its
  // track, at the place the file's header gives.
  for (int channel : {2, 3}) {
    SCOPED_TRACE("track " + std::to_string(channel + 1));
    Played const p = PlayedTake(ReadWav24(OutputChannel(machine.root, channel)), channel);
    ASSERT_GE(p.samples, static_cast<size_t>(kProjectRate / 2)) << "the take was not played";
    ASSERT_EQ(byChannel[channel].size(), 1u);
    TakeFile const& f = *byChannel[channel].front();
    EXPECT_GT(f.lead, 0u) << "the take began on the grid";
    size_t const at = (p.first - f.reference) & kCounterMask;
    EXPECT_EQ(at, f.lead) << "the file's first sounding sample is not the take's first";
    EXPECT_EQ(at + p.samples - 1, f.last) << "the file's last sample is not the take's last";
  }
}

// kill -9 while a take begun off the grid records: the next start rebuilds
// the take from the crash-recovery copies and puts it back where it was
// recorded, beside track 2's take of the same counter, and its file, read
// by outside tools, starts at its time reference.
TEST_F(TakeFileTest, AKilledTakeOffTheGridIsRecoveredWhereItWasRecorded) {
  Machine("counter", "null");
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_NO_FATAL_FAILURE(Take(s, 2, 5));
    ASSERT_TRUE(s.PlayFromZero(1, seconds(10)));
    ASSERT_TRUE(s.Arm(3, 3)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(3, seconds(15))) << s.Seen();
    s.program.Kill();
  }
  {
    Session s(machine.root);
    ASSERT_TRUE(s.UpMountingUnclosed());
    ASSERT_TRUE(s.program.WaitFor("CFT: Recovered region", seconds(10))) << s.program.Output();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  ASSERT_NO_FATAL_FAILURE(PlayBack(5));
  // Played together, the two tracks sound the same time line: where track
  // 3 sounds, it plays the counter value track 2 plays.
  std::vector<int32_t> const two = ReadWav24(OutputChannel(machine.root, 1));
  std::vector<int32_t> const three = ReadWav24(OutputChannel(machine.root, 2));
  ASSERT_EQ(two.size(), three.size());
  size_t sounding = 0, misplaced = 0, firstMisplaced = 0;
  for (size_t j = 0; j < three.size(); ++j) {
    if (three[j] == 0) continue;
    ++sounding;
    if (two[j] == 0 || (static_cast<uint32_t>(three[j]) & kCounterMask) !=
                           (static_cast<uint32_t>(two[j]) & kCounterMask))
      if (misplaced++ == 0) firstMisplaced = j;
  }
  // About 2 s were recorded; what had reached the disk when the kill came
  // depends on the host's load, so half a second is the bound.
  EXPECT_GE(sounding, static_cast<size_t>(kProjectRate / 2)) << "the recovered take is not played";
  EXPECT_EQ(misplaced, 0u) << "from output sample " << firstMisplaced;

  std::map<int, TakeFile> byChannel;
  for (TakeFile& f : ReadTakeFiles(Image(), machine.Path("copied.wav"))) {
    EXPECT_EQ(f.fault, "") << f.name;
    byChannel[f.channel] = std::move(f);
  }
  ASSERT_EQ(byChannel.count(2), 1u) << ListVolume(Image()).out;
  EXPECT_GT(byChannel[2].lead, 0u) << "the take began on the grid";
}

// The boards configured for 96 kHz, the project at its default 48 kHz: the
// start-up sets the boards to the project's rate, so a take of 3 s on the
// counter holds 48,000 samples a second and its header says 48,000 Hz.
TEST_F(TakeFileTest, TheBoardsRecordAtTheProjectsRateWhateverTheirConfiguredRate) {
  Machine("counter", "null", "96000");
  std::chrono::duration<double> took{};
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Arm(2, 2)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen();
    auto const began = Clock::now();
    ASSERT_TRUE(s.WaitPosition(3, seconds(15))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    took = Clock::now() - began;
    ASSERT_TRUE(s.Arm(2, 2)) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  std::vector<TakeFile> const files = ReadTakeFiles(Image(), machine.Path("copied.wav"));
  ASSERT_EQ(files.size(), 1u) << ListVolume(Image()).out;
  TakeFile const& f = files.front();
  EXPECT_EQ(f.fault, "");
  EXPECT_EQ(f.rate, kProjectRate);
  ToolResult const info = RunTool({"soxi", "-r", machine.Path("copied.wav")});
  EXPECT_EQ(info.out, "48000\n");
  // Recorded for `took` of real time (the lamps' latency on top): samples
  // at 48,000 a second, not twice as many.
  double const perSecond = static_cast<double>(f.samples.size()) / took.count();
  EXPECT_GT(perSecond, 0.7 * kProjectRate)
      << f.samples.size() << " samples in " << took.count() << " s";
  EXPECT_LT(perSecond, 1.3 * kProjectRate)
      << f.samples.size() << " samples in " << took.count() << " s";
}

}  // namespace
}  // namespace take_file_test
}  // namespace e2e
