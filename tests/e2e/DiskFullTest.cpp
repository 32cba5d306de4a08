// The audio disk runs out of room while recording, as it does when the file
// system holding its image is full: the simulated disk's fault rule refuses
// every write past a block the way such a disk refuses it, for a number of
// writes (then the host has room again). The take stops by itself, the LCD
// says the disk is full (no SCSI error for every refused cluster) and STOP
// acts; the take is kept up to each track's last cluster on the disk, and
// the first save that finds room saves it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/MorvuStart.h"
#include "tests/e2e/AudioDisk.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/e2e/TakeCheck.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

namespace e2e {
namespace disk_full_test {
namespace {

using testsupport::Le32;

// The audio folder's files on the disk and their sizes, as mdir lists them.
std::map<std::string, unsigned long> DiskSizes(std::string const& image) {
  std::map<std::string, unsigned long> sizes;
  std::istringstream lines(Mtools({"mdir", "-i", MtoolsImage(image), "::/AUDIO"}).out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, ext;
    unsigned long size = 0;
    if (words >> name >> ext >> size && (ext == "SND" || ext == "WAV"))
      sizes[name + "." + ext] = size;
  }
  return sizes;
}

// The same in the newest crash-recovery copy of the audio folder.
std::map<std::string, unsigned long> CopySizes(std::string const& root) {
  std::map<std::string, unsigned long> sizes;
  std::string const cft = root + "/volumes/ARCHIVE/System Files/CFT_MORVU";
  std::error_code ec;
  for (auto const& disk : std::filesystem::directory_iterator(cft, ec)) {
    std::filesystem::path newest;
    for (auto const& f : std::filesystem::directory_iterator(disk.path() / "directories", ec))
      if (newest.empty() || f.last_write_time() > std::filesystem::last_write_time(newest))
        newest = f.path();
    if (newest.empty()) continue;
    std::string const folder = ReadAll(newest.string());
    for (size_t at = 0; at + 32 <= folder.size(); at += 32) {
      std::string const ext = folder.substr(at + 8, 3);
      if (folder[at] == 0 || static_cast<unsigned char>(folder[at]) == 0xE5 ||
          folder[at + 11] == 0x0F || (ext != "SND" && ext != "WAV"))
        continue;
      std::string name = folder.substr(at, 8);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      sizes[name + "." + ext] = e2e::Le32(folder, at + 28);
    }
  }
  return sizes;
}

class DiskFullTest : public MachineRootTest {
 protected:
  DiskFullTest() : MachineRootTest("e2e") {}
  void Machine(std::string const& disk, std::string const& output = "null") {
    std::string ini = MachineIni("counter", output);
    ini.replace(ini.find("audio0.img,8G"), 13, "audio0.img,8G" + disk);
    WriteIni(ini);
  }
  // Room for about four seconds of two tracks (48 kHz, 3 bytes a sample),
  // in blocks.
  static constexpr uint64_t kRoom = 2 * 4 * kRate * 3 / 512;
  // A first start, which makes the disk.
  void FirstStart() {
    Machine("");
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
  }
  // A first start makes the disk; then the machine whose disk refuses the
  // writes past kRoom from its first free block (`more` ends the fault).
  void FullPastTheRoom(std::string const& more) {
    ASSERT_NO_FATAL_FAILURE(FirstStart());
    uint64_t const first = FirstFreeBlock(Image());
    ASSERT_NE(first, 0u);
    Machine(",fault=full:" + std::to_string(first + kRoom) + "-" +
            std::to_string((8ull << 30) / 512 - 1) + more);
  }
  // The disk's listing, once no save that found no room has left a
  // half-written file behind and the file system checks clean.
  std::string CleanListing() {
    std::string const listing = ListVolume(Image()).out;
    EXPECT_EQ(listing.find(".TMP"), std::string::npos) << listing;
    EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>());
    return listing;
  }
  // Up, tracks 1 and 2 armed and RECORD, until the disk-full message of a
  // stop shows.
  static void RecordUntilTheDiskIsFull(Session& s) {
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.Arm(1, 2)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen() << s.program.Output();
    EXPECT_TRUE(s.panel.WaitLineHas(0, "NO DISK SPACE", seconds(30)))
        << s.Seen() << s.program.Output();
  }
  // The next start, with room again, on the disk the last one left open:
  // it is mounted and the take put back (`loaded` looks at the main screen
  // then), the project loads with every file found and plays five
  // seconds. What the start wrote; whether it asked about the disk.
  void RestartAndPlay(std::string* out, bool* asked,
                      std::function<void(Session&)> const& loaded = nullptr) {
    Machine("", "wav:out.wav");
    Session s(machine.root);
    ASSERT_TRUE(s.Started()) << s.program.Output();
    ASSERT_TRUE(s.StartupCompleteMountingUnclosed(asked)) << s.program.Output() << s.Seen();
    ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();
    if (loaded) loaded(s);
    EXPECT_FALSE(s.program.Saw("FILE NOT FOUND")) << s.program.Output();
    ASSERT_TRUE(s.PlayFromZero(5, seconds(20)));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
    *out = s.program.Output();
  }
  // The two takes of the disk (its listing given), each its channel's
  // counter played to its file's end (no cluster past the take's last one),
  // whole clusters when asked; their samples go to *samples.
  void ExpectTakesPlayedToTheirEnds(std::string const& listing, std::string const& out,
                                    bool wholeClusters, size_t* samples) {
    std::map<std::string, Take> const takes = ReadTakes(Image(), machine.Path("copied.wav"));
    ASSERT_EQ(takes.size(), 2u) << listing;
    *samples = 0;
    int channel = 0;
    for (auto const& [name, take] : takes) {
      SCOPED_TRACE(name);
      EXPECT_EQ(take.fault, "") << listing << out;
      EXPECT_EQ(take.channel, channel);
      EXPECT_GT(take.samples, 0u);
      if (wholeClusters) {
        EXPECT_EQ(take.samples % kClusterSamples, 0u);
      }
      size_t const played = PlayedEnd(ReadWav24(OutputChannel(machine.root, channel)), channel);
      EXPECT_EQ(played, take.origin + take.samples) << out;
      *samples += take.samples;
      ++channel;
    }
  }
  // The takes' samples reach the room, short of it by two clusters of the
  // two tracks at the most.
  static void ExpectTheRoomFilled(size_t samples) {
    EXPECT_LE(samples * 3, kRoom * 512);
    EXPECT_GE(samples * 3 + 2 * kClusterSamples * 3, kRoom * 512);
  }
};

TEST_F(DiskFullTest, ATakeThatFillsTheDiskStopsThereAndIsKept) {
  // The disk refuses the writes past the room until the host has room
  // again: the two clusters at the take's end, the ends the stop flushes
  // and the first save or two.
  ASSERT_NO_FATAL_FAILURE(FullPastTheRoom(":8"));
  {
    Session s(machine.root);
    // The take ends by itself, with the disk-full message of a stop.
    ASSERT_NO_FATAL_FAILURE(RecordUntilTheDiskIsFull(s));
    EXPECT_TRUE(s.panel.WaitLineHas(1, "CAN'T RECORD", seconds(30))) << s.Seen();
    EXPECT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp) && !s.Lit(kRecordLamp); }, seconds(30)))
        << s.Seen();
    EXPECT_FALSE(s.program.Saw("SCSI ERROR ID")) << s.program.Output();
    // STOP acts at once.
    EXPECT_TRUE(s.Stop()) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
    EXPECT_FALSE(s.program.Saw("Can't update volume")) << s.program.Output();
  }
  std::string const listing = CleanListing();
  EXPECT_NE(listing.find("::/PROJECTS/PROJ01.BIN"), std::string::npos) << listing;

  // Each track's file holds its channel's counter up to its last cluster on
  // the disk: nothing past the room, at most the refused cluster short.
  std::map<std::string, Take> const takes = ReadTakes(Image(), machine.Path("copied.wav"));
  ASSERT_EQ(takes.size(), 2u) << listing;
  size_t samples = 0;
  int channel = 0;
  for (auto const& [name, take] : takes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(take.fault, "");
    EXPECT_EQ(take.channel, channel++);
    EXPECT_EQ(take.samples % kClusterSamples, 0u);
    samples += take.samples;
  }
  ExpectTheRoomFilled(samples);

  // The project holds the take: it loads without a missing file, and each
  // track plays its file's counter to the file's end.
  Machine("", "wav:out.wav");
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    EXPECT_FALSE(s.program.Saw("FILE NOT FOUND")) << s.program.Output();
    ASSERT_TRUE(s.PlayFromZero(5, seconds(20)));
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
  }
  channel = 0;
  for (auto const& [name, take] : takes) {
    SCOPED_TRACE(name);
    size_t const played = PlayedEnd(ReadWav24(OutputChannel(machine.root, channel)), channel);
    EXPECT_EQ(played, take.origin + take.samples);
    ++channel;
  }
}

// The disk stays full until the recorder goes (a quit, or kill -9): it is
// left open, and the next start, with room again, asks about it and
// rebuilds the take from the crash-recovery copies. Each track gets back
// what reached the disk and no more: its counter in whole clusters, the
// project loads with every file found, and nothing is left half-written.
TEST_F(DiskFullTest, ADiskFullUntilTheRecorderGoesGivesTheTakeBackAtTheNextStart) {
  for (bool const killed : {false, true}) {
    SCOPED_TRACE(killed ? "kill -9" : "quit");
    if (killed) {
      machine.Remove();
      ASSERT_TRUE(machine.Make("e2e"));
    }
    ASSERT_NO_FATAL_FAILURE(FullPastTheRoom(""));
    {
      Session s(machine.root);
      ASSERT_NO_FATAL_FAILURE(RecordUntilTheDiskIsFull(s));
      EXPECT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp) && !s.Lit(kRecordLamp); }, seconds(30)))
          << s.Seen();
      EXPECT_TRUE(s.Stop()) << s.Seen();
      if (killed) {
        // Once the copies hold what the disk holds of the take (the
        // crash-recovery task writes them once a second).
        EXPECT_TRUE(WaitUntil(
            [&] {
              std::map<std::string, unsigned long> const disk = DiskSizes(Image());
              return disk.size() == 2 && disk == CopySizes(machine.root);
            },
            seconds(10)))
            << ListVolume(Image()).out;
        s.program.Kill();
      } else {
        // The save on quit found no room: the exit status says so.
        ASSERT_EQ(s.program.Quit(), kMorvuExitNotSaved) << s.program.Output();
        EXPECT_TRUE(s.program.Saw("Shut-down: not everything was saved")) << s.program.Output();
      }
      EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
    }

    std::string restartOut;
    bool asked = false;
    ASSERT_NO_FATAL_FAILURE(RestartAndPlay(&restartOut, &asked));
    EXPECT_TRUE(asked) << restartOut;
    size_t samples = 0;
    ASSERT_NO_FATAL_FAILURE(
        ExpectTakesPlayedToTheirEnds(CleanListing(), restartOut, true, &samples));
    ExpectTheRoomFilled(samples);
  }
}

// The host's own file system has no room left for the image to grow: once
// its room is taken every write into a block the sparse image does not hold
// yet is refused, the take's clusters and the new project file alike, until
// the recorder goes. The failed saves are told on the LCD and in the exit
// status, the disk stays open, and the next start with room again puts the
// take in the project and in the file system.
TEST_F(DiskFullTest, AHostWithoutRoomForTheImageKeepsTheTakeForTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(FirstStart());
  // A host image holds no zero blocks (a copy made sparse, or a file
  // system that finds them): the table sectors of the free clusters take
  // room too when a take's chains reach them.
  ASSERT_EQ(RunTool({"fallocate", "--dig-holes", Image()}).status, 0);
  // Room for about four seconds of two tracks.
  Machine(",fault=hostfull:" + std::to_string(2 * 4 * kRate * 3));
  {
    Session s(machine.root);
    ASSERT_NO_FATAL_FAILURE(RecordUntilTheDiskIsFull(s));
    EXPECT_TRUE(WaitUntil([&] { return s.Lit(kStopLamp) && !s.Lit(kRecordLamp); }, seconds(5)))
        << s.Seen();
    EXPECT_TRUE(s.Stop()) << s.Seen();
    // The save after the stop found no room: said once the disk-full
    // message is read, and once, not for every try.
    EXPECT_TRUE(s.panel.WaitLineHas(0, "CAN'T SAVE PROJ", seconds(10)))
        << s.Seen() << s.program.Output();
    EXPECT_EQ(s.program.Quit(), kMorvuExitNotSaved) << s.program.Output();
    EXPECT_TRUE(s.program.Saw("Shut-down: not everything was saved")) << s.program.Output();
    EXPECT_FALSE(s.program.Saw("CFT: DoStop closing the volume")) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
  }
  CleanListing();

  std::string restartOut;
  bool asked = false;
  ASSERT_NO_FATAL_FAILURE(RestartAndPlay(&restartOut, &asked, [](Session& s) {
    // The copies match the disk: the take goes back without a question.
    EXPECT_TRUE(s.program.Saw("recorded region(s) put back on their tracks")) << s.program.Output();
    EXPECT_FALSE(s.program.Saw("PROJ HAS ERRORS")) << s.program.Output();
  }));
  std::string const listing = CleanListing();
  EXPECT_NE(listing.find("::/PROJECTS/PROJ01.BIN"), std::string::npos) << listing;
  size_t samples = 0;
  ASSERT_NO_FATAL_FAILURE(ExpectTakesPlayedToTheirEnds(listing, restartOut, false, &samples));
}

}  // namespace
}  // namespace disk_full_test
}  // namespace e2e
