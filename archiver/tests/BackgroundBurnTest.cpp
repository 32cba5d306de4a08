// Burning on the simulated CD writer at SCSI id 8: an audio CD of WAV files
// written by libsndfile, left open and then finalized, read back through
// the drive's own commands (its table of contents and READ CD); a data disc
// made from staged files and read back sector by sector, the disc image
// then listed by isoinfo; and the refusals: a disc that takes nothing
// more, tracks longer than the disc, a missing file, each with the drive
// still usable afterwards and nothing written to it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/BackgroundFixture.h"
#include "control/inc/ControllerBusy.h"
#include "file/filelib/records/CFileManagementData.h"
#include "tests/support/VolumeFixture.h"
#include "tests/support/TargetCommand.h"
#include "file/scsi/SCSI.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/storage/HostPaths.h"
#include "platform/storage/VolumeTable.h"
#include "sim/scsi/AudioCdTarget.h"

namespace background_burn_test {

namespace {

using Manager = BackgroundTaskManager;
using archivertest::Shell;
using sim::AudioCdTarget;

// The CD writer with a blank 80-minute CD-R; its medium can fail from one
// write on, or its burner be killed at one write; it keeps whether the
// medium's removal is prevented.
class FailingWriter : public AudioCdTarget {
 public:
  FailingWriter() : AudioCdTarget(std::vector<Track>{}) {
    InsertBlank(80 * AudioCdTarget::kFramesPerMinute);
  }
  int failAt = 0;
  int stopAt = 0;
  std::function<void()> stop;
  std::atomic<int> writes{0};
  std::atomic<bool> prevented{false};
  std::atomic<bool> everPrevented{false};

 protected:
  int Command(Request& r) override {
    if (r.cdb[0] == 0x1E) {
      prevented = (r.cdb[4] & 1) != 0;
      everPrevented = everPrevented || prevented;
    }
    if (r.cdb[0] == 0x2A) {
      int const n = ++writes;
      if (failAt > 0 && n >= failAt) return Check(r, 3, 0x0C, 0x00);  // a write error
      if (n == stopAt && stop) stop();
    }
    return AudioCdTarget::Command(r);
  }
};

class BackgroundBurnTest : public archivertest::BackgroundVolumeTest {
 protected:
  void SetUp() override {
    BackgroundVolumeTest::SetUp();
    writer = std::make_shared<FailingWriter>();
    drive = writer;
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kDrive), drive), B_OK);
    ASSERT_NE(SCSI::Scan(kDrive), nullptr);
    MakeManager();
    ASSERT_EQ(manager->Schedule(), B_OK);
  }
  // A WAV file under home/src written by libsndfile; its samples.
  std::vector<short> Wav(std::string const& name, int channels, long frames, int rate = 44100,
                         int format = SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    std::string const host = root + "/home/src/" + name;
    SNDFILE* f = sf_open(host.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << host;
    std::vector<short> samples(static_cast<size_t>(frames * channels));
    unsigned x = static_cast<unsigned>(name[0]) * 2654435761u;
    for (short& s : samples) {
      x = x * 1103515245u + 12345u;
      s = static_cast<short>(x >> 16);
    }
    if (f != nullptr) {
      sf_writef_short(f, samples.data(), frames);
      sf_close(f);
    }
    return samples;
  }
  void List(std::string const& name, int track) {
    std::string const path = "C:/home/src/" + name;
    ASSERT_EQ(fs->AddEntry(fs->FileBurnList(), path.c_str(), 1, 35, 0, 0, track, 0), 0);
  }
  // Queues the job, watched, and waits for its end: the status it ended with.
  int Run(uint32_t code, uint32_t second = 0) {
    return archivertest::RunWatched(*manager, code, second);
  }
  // One command to the drive as the bus sends it.
  int Command(std::vector<unsigned char> cdb, std::vector<unsigned char>* data) {
    return testsupport::TargetCommand(*drive, cdb, data);
  }
  // The table of contents: each track's start and whether it is audio,
  // then the lead-out.
  std::vector<std::pair<unsigned long, bool>> Toc() {
    std::vector<unsigned char> toc(804);
    EXPECT_EQ(Command({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, &toc), 0);
    std::vector<std::pair<unsigned long, bool>> out;
    size_t const length = (toc[0] << 8 | toc[1]) + 2u;
    for (size_t at = 4; at + 8 <= length; at += 8)
      out.emplace_back(static_cast<unsigned long>(toc[at + 4]) << 24 | toc[at + 5] << 16 |
                           toc[at + 6] << 8 | toc[at + 7],
                       (toc[at + 1] & 0x04) == 0);
    return out;
  }
  // The samples of CD frames [first, first + count) read with READ CD.
  std::vector<short> ReadCd(unsigned long first, unsigned long count) {
    std::vector<unsigned char> data(count * 2352);
    EXPECT_EQ(
        Command(
            {0xBE, 0, static_cast<unsigned char>(first >> 24),
             static_cast<unsigned char>(first >> 16), static_cast<unsigned char>(first >> 8),
             static_cast<unsigned char>(first), static_cast<unsigned char>(count >> 16),
             static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count), 0x10, 0, 0},
            &data),
        0);
    std::vector<short> out(data.size() / 2);
    for (size_t i = 0; i < out.size(); i++)
      out[i] = static_cast<short>(data[2 * i] | data[2 * i + 1] << 8);
    return out;
  }
  bool Logged(std::string const& text) { return log->Has(text); }
  // Another drive at the burner's id, opened anew as at a start.
  void Change(std::shared_ptr<platform::DeviceHandler> const& to) {
    theStorage = nullptr;
    delete storage;
    auto& registry = platform::DeviceRegistry::Get();
    registry.Unregister(sim::ScsiTarget::Path(kDrive));
    ASSERT_EQ(registry.Register(sim::ScsiTarget::Path(kDrive), to), B_OK);
    storage = new Storage;
    theStorage = storage;
    ASSERT_NE(SCSI::Scan(kDrive), nullptr);
  }
  // The tray pushed in again after the burner ejected the disc.
  void Load() {
    std::vector<unsigned char> none;
    ASSERT_EQ(Command({0x1B, 0, 0, 0, 0x03, 0}, &none), 0);
    ASSERT_FALSE(drive->TrayOpen());
  }

  std::shared_ptr<FailingWriter> writer;
  std::shared_ptr<AudioCdTarget> drive;
};

TEST_F(BackgroundBurnTest, TheBurnerAddressNamesTheAtapiBusAndUnit) {
  auto& registry = platform::DeviceRegistry::Get();
  struct Case {
    char const* path;
    char const* address;
  } const cases[] = {
      {"/dev/disk/ide/atapi/0/master/0/raw", "dev=8,0,0"},
      {"/dev/disk/ide/atapi/1/slave/0/raw", "dev=9,1,0"},
  };
  char out[128];
  Manager::BuildCDRecordDevString(out);
  EXPECT_STREQ(out, "dev=") << "no ATAPI drive";
  for (auto const& c : cases) {
    ASSERT_EQ(registry.Register(c.path, drive), B_OK);
    Manager::BuildCDRecordDevString(out);
    EXPECT_STREQ(out, c.address) << c.path;
    registry.Unregister(c.path);
  }
}

TEST_F(BackgroundBurnTest, TheTrackListTakesTheSequencesUpTo99) {
  for (int t = 1; t <= 120; t++) {
    std::string const path = "C:/home/src/T" + std::to_string(t) + ".wav";
    ASSERT_EQ(fs->AddEntry(fs->FileBurnList(), path.c_str(), 1, 35, 0, 0, t, 0), 0);
  }
  EXPECT_EQ(manager->Build_CD_DA_BurnList(*fs->FileBurnList()), 99);
}

// Two tracks (stereo, and mono of a length that is no whole CD frame) left
// open, a third track added to the open disc, then the disc finalized: the
// drive's table and samples are those of the files, mono doubled to both
// sides, each track padded with silence to its last frame.
TEST_F(BackgroundBurnTest, AnAudioCDIsBurntOpenAndFinalizedAndReadsBackSampleForSample) {
  std::vector<short> const one = Wav("ONE.WAV", 2, 44100 + 300);
  std::vector<short> const two = Wav("TWO.WAV", 1, 22050 + 77);
  List("ONE.WAV", 1);
  List("TWO.WAV", 2);
  EXPECT_TRUE(fs->IsBlankCD_R(8));
  ASSERT_EQ(Run(Manager::kBurnAudioCD), Manager::kCompleted) << log->Text();
  EXPECT_TRUE(Logged("burn CD-DA 2 Tracks")) << log->Text();
  EXPECT_TRUE(Logged("burn /home/src/TWO.WAV to Audio CD track 2")) << log->Text();
  EXPECT_TRUE(Logged("cdrecord 2 of 2 tracks complete")) << log->Text();
  EXPECT_EQ(area.lines[0], "Burning Audio CD Track 2 of 2");
  EXPECT_EQ(area.lines[1], "Task complete...");
  EXPECT_EQ(area.percent, 100);
  EXPECT_EQ(DVD_status, 0);
  EXPECT_EQ(manager->CDTrackCount(), 0);
  EXPECT_TRUE(fs->IsOpenCD_DA(8)) << "left open for more tracks";
  EXPECT_FALSE(fs->IsBlankCD_R(8));
  EXPECT_FALSE(drive->Finalized());
  // The staged-file clean-up leaves files outside the staging folder alone.
  EXPECT_TRUE(std::filesystem::exists(root + "/home/src/ONE.WAV"));

  unsigned long const f1 = (44100 + 300 + 587) / 588, f2 = (22050 + 77 + 587) / 588;
  auto toc = Toc();
  ASSERT_EQ(toc.size(), 3u);
  EXPECT_EQ(toc[0], std::make_pair(0ul, true));
  EXPECT_EQ(toc[1], std::make_pair(f1, true));
  EXPECT_EQ(toc[2].first, f1 + f2);
  std::vector<short> const back1 = ReadCd(0, f1);
  ASSERT_EQ(back1.size(), f1 * 1176);
  EXPECT_TRUE(std::equal(one.begin(), one.end(), back1.begin()));
  EXPECT_TRUE(std::all_of(back1.begin() + static_cast<long>(one.size()), back1.end(),
                          [](short s) { return s == 0; }));
  std::vector<short> const back2 = ReadCd(f1, f2);
  for (size_t i = 0; i < two.size(); i++) {
    ASSERT_EQ(back2[2 * i], two[i]) << i;
    ASSERT_EQ(back2[2 * i + 1], two[i]) << i;
  }

  // One more track on the open disc, then the disc closed.
  std::vector<short> const three = Wav("THREE.WAV", 2, 588 * 10);
  fs->DelEntry(fs->FileBurnList(), nullptr, 1);
  List("THREE.WAV", 1);
  ASSERT_EQ(Run(Manager::kBurnAudioCD), Manager::kCompleted) << log->Text();
  ASSERT_EQ(Toc().size(), 4u);
  EXPECT_EQ(ReadCd(f1 + f2, 10), three);
  ASSERT_EQ(Run(Manager::kFinalizeCD, 1), Manager::kCompleted) << log->Text();
  EXPECT_TRUE(Logged("finalize CD"));
  EXPECT_TRUE(Logged("cdrecord fixating"));
  EXPECT_TRUE(drive->Finalized());
  EXPECT_FALSE(fs->IsOpenCD_DA(8));
  EXPECT_TRUE(drive->TrayOpen()) << "the burner ejects the finished disc";
}

// The refusals, each reported with the error text and the drive usable
// for the next burn.
TEST_F(BackgroundBurnTest, ABurnThatCannotBeDoneSaysWhyAndLeavesTheDriveUsable) {
  // Longer than the disc: a one-minute CD-R and 61 seconds of audio.
  drive->InsertBlank(AudioCdTarget::kFramesPerMinute);
  Wav("LONG.WAV", 2, 44100 * 61);
  List("LONG.WAV", 1);
  ASSERT_EQ(Run(Manager::kBurnAudioCD), Manager::kFailed);
  EXPECT_TRUE(Logged("cdrecord error 37")) << log->Text();
  EXPECT_TRUE(Logged("*** ERROR:  BURN FAILED  Data doesn't fit")) << log->Text();
  EXPECT_EQ(area.lines[1], "Data doesn't fit");
  EXPECT_EQ(area.percent, 0);
  EXPECT_EQ(DVD_status, 0);
  EXPECT_EQ(Toc().size(), 1u) << "nothing written";
  EXPECT_TRUE(fs->IsBlankCD_R(8));

  // A file that is not there, and one of 48 kHz.
  fs->DelEntry(fs->FileBurnList(), nullptr, 1);
  List("NONE.WAV", 1);
  ASSERT_EQ(Run(Manager::kBurnAudioCD), Manager::kFailed);
  EXPECT_TRUE(Logged("*** ERROR:  BURN FAILED  File read error ")) << log->Text();
  fs->DelEntry(fs->FileBurnList(), nullptr, 1);
  Wav("DAT.WAV", 2, 4800, 48000);
  List("DAT.WAV", 1);
  ASSERT_EQ(Run(Manager::kBurnAudioCD), Manager::kFailed);
  EXPECT_TRUE(Logged("*** ERROR:  BURN FAILED  Wrong audio code")) << log->Text();
  EXPECT_TRUE(fs->IsBlankCD_R(8));

  // Finalizing a blank disc: there is no open session.
  ASSERT_EQ(Run(Manager::kFinalizeCD, 1), Manager::kFailed);
  EXPECT_TRUE(Logged("*** ERROR:  BURN FAILED  No open session")) << log->Text();

  // The same drive then burns what fits; a finished disc takes nothing more.
  fs->DelEntry(fs->FileBurnList(), nullptr, 1);
  std::vector<short> const fits = Wav("FITS.WAV", 2, 588 * 75 * 50);
  List("FITS.WAV", 1);
  ASSERT_EQ(Run(Manager::kBurnAudioCD), Manager::kCompleted) << log->Text();
  ASSERT_EQ(Run(Manager::kFinalizeCD, 1), Manager::kCompleted) << log->Text();
  Load();
  EXPECT_EQ(ReadCd(75 * 49, 75), std::vector<short>(fits.end() - 75 * 1176, fits.end()));
  ASSERT_EQ(Run(Manager::kBurnAudioCD), Manager::kFailed);
  EXPECT_TRUE(Logged("*** ERROR:  BURN FAILED  No/Wring disk")) << log->Text();
  EXPECT_EQ(Toc().size(), 2u);

  // Unwatched, the end is the LCD message with the cut text.
  Manager::Status(0);
  manager->QueueEvent(MorvuEvent(Manager::kBurnAudioCD, 0));
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (messages.Shown().size() < 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(messages.Shown().size(), 2u);
  EXPECT_EQ(messages.Shown()[0], " BURNING CD/DVD |PRESS ANY BUTTON");
  EXPECT_EQ(messages.Shown()[1], "  BURN FAILED   |NO/WRING DISK");
}

// A medium that fails in the middle of a track, and a burner killed in the
// middle of one: each says why (the write error; "Task incomplete", as the
// program sent no success), the drive is no longer locked, and after the
// spoilt disc is changed the same drive burns the next one whole.
TEST_F(BackgroundBurnTest, ABurnThatFailsOrIsKilledMidTrackLeavesTheDriveUsable) {
  std::vector<short> const audio = Wav("MID.WAV", 2, 44100 * 2);  // seven writes of 24 blocks
  unsigned long const frames = (44100 * 2 + 587) / 588;
  List("MID.WAV", 1);
  auto burnsWhole = [&] {
    writer->failAt = writer->stopAt = 0;
    writer->InsertBlank(80 * AudioCdTarget::kFramesPerMinute);
    EXPECT_EQ(Run(Manager::kBurnAudioCD), Manager::kCompleted) << log->Text();
    auto const toc = Toc();
    ASSERT_EQ(toc.size(), 2u);
    EXPECT_EQ(toc[1].first, frames);
    std::vector<short> const back = ReadCd(0, frames);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), back.begin()));
  };

  writer->failAt = 3;
  ASSERT_EQ(Run(Manager::kBurnAudioCD), Manager::kFailed) << log->Text();
  EXPECT_TRUE(Logged("cdrecord error 38")) << log->Text();
  EXPECT_TRUE(Logged("*** ERROR:  BURN FAILED  File write error")) << log->Text();
  EXPECT_EQ(area.lines[1], "File write error");
  EXPECT_EQ(area.on, 0);
  EXPECT_EQ(DVD_status, 0);
  EXPECT_EQ(manager->Operation(), 0);
  EXPECT_TRUE(writer->everPrevented) << "the burn locks the drive";
  EXPECT_FALSE(writer->prevented) << "the drive stays locked";
  ASSERT_NO_FATAL_FAILURE(burnsWhole());

  // Killed at its third write, unwatched: the LCD says so.
  writer->InsertBlank(80 * AudioCdTarget::kFramesPerMinute);
  writer->writes = 0;
  writer->stopAt = 3;
  writer->stop = [this] { manager->StopBurner(); };
  size_t const before = messages.Shown().size();
  Manager::Status(0);
  manager->QueueEvent(MorvuEvent(Manager::kBurnAudioCD, 0));
  auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (messages.Shown().size() < before + 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(messages.Shown().size(), before + 2) << log->Text();
  EXPECT_EQ(messages.Shown()[before + 1], "  BURN FAILED   |TASK INCOMPLETE");
  EXPECT_TRUE(Logged("*** ERROR:  BURN FAILED  Task incomplete")) << log->Text();
  EXPECT_TRUE(Logged("cdrecord ended without its end message")) << log->Text();
  EXPECT_EQ(writer->writes.load(), 3) << "nothing written after the kill";
  EXPECT_FALSE(writer->prevented);
  EXPECT_EQ(DVD_status, 0);
  writer->stop = nullptr;
  ASSERT_NO_FATAL_FAILURE(burnsWhole());
}

// Staged files become an image, which is burnt as a data disc: the disc's
// sectors are the image's, isoinfo lists the names from the disc, and the
// staged files are removed after the burn.
TEST_F(BackgroundBurnTest, StagedFilesAreMadeIntoAnImageAndBurntAsADataDisc) {
  char letter[8] = {}, rootPath[256] = {}, system[512] = {};
  ASSERT_EQ(fs->GetSystemPath(letter, rootPath, system, "Temp"), 0);
  std::string const staging = platform::HostPaths::Map(std::string(system) + "/Temp/Disk Images");
  std::filesystem::create_directories(staging + "/UNTITLED/Audio Files");
  std::ofstream(staging + "/UNTITLED/Audio Files/T01.WAV", std::ios::binary)
      << std::string(70000, 'a');
  std::ofstream(staging + "/UNTITLED/SONG.TXT") << "notes";
  ASSERT_EQ(Run(Manager::kMakeAndBurnImage), Manager::kCompleted) << log->Text();
  Load();
  EXPECT_TRUE(Logged("make ISO image UNTITLED.IMG from")) << log->Text();
  EXPECT_TRUE(Logged("burn ISO dev=")) << log->Text();
  EXPECT_TRUE(Logged("cdrecord complete")) << log->Text();
  auto const toc = Toc();
  ASSERT_EQ(toc.size(), 2u);
  EXPECT_FALSE(toc[0].second) << "a data track";
  EXPECT_TRUE(drive->Finalized());
  std::vector<unsigned char> const disc = drive->TrackData(1);
  std::string const copy = temp + "/disc.iso";
  std::ofstream(copy, std::ios::binary)
      .write(reinterpret_cast<char const*>(disc.data()), static_cast<long>(disc.size()));
  std::string const listing = Shell("isoinfo -J -l -i '" + copy + "'");
  EXPECT_NE(listing.find("T01.WAV"), std::string::npos) << listing;
  EXPECT_NE(listing.find("70000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("SONG.TXT"), std::string::npos) << listing;
  EXPECT_NE(Shell("isoinfo -d -i '" + copy + "'").find("Volume id: UNTITLED"), std::string::npos);
  // READ(10) of the disc's first sectors gives the same bytes.
  std::vector<unsigned char> sectors(2048 * 17);
  ASSERT_EQ(Command({0x28, 0, 0, 0, 0, 0, 0, 0, 17, 0}, &sectors), 0);
  EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), disc.begin()));
  EXPECT_FALSE(std::filesystem::exists(staging + "/UNTITLED.IMG"));
  EXPECT_FALSE(std::filesystem::exists(staging + "/UNTITLED"));
  // A data disc goes only onto a blank one.
  fs->DelEntry(fs->FileBurnList(), nullptr, 1);
  std::string const image = "C:/home/src/X.IMG";
  std::ofstream(root + "/home/src/X.IMG", std::ios::binary) << std::string(4096, 'x');
  ASSERT_EQ(fs->AddEntry(fs->FileBurnList(), image.c_str(), 1, 35, 0, 0, 0, 0), 0);
  ASSERT_EQ(Run(Manager::kBurnImage), Manager::kFailed);
  EXPECT_TRUE(Logged("*** ERROR:  BURN FAILED  No/Wring disk")) << log->Text();
  EXPECT_TRUE(std::filesystem::exists(root + "/home/src/X.IMG")) << "kept after a failed burn";
}

// An image burnt onto a blank DVD-R and onto a blank BD-R: the disc is
// finished, and isoinfo reads every file back from the disc byte for byte.
TEST_F(BackgroundBurnTest, AnImageIsBurntOntoAWriteOnceDvdAndBdAndReadsBackWhole) {
  std::filesystem::create_directories(temp + "/tree/SUB");
  std::string const big = Shell("head -c 700001 /dev/urandom | base64 -w 0");
  std::ofstream(temp + "/tree/SUB/TAKE.BIN", std::ios::binary) << big;
  std::ofstream(temp + "/tree/NOTES.TXT") << "the notes";
  std::string const made = Shell("genisoimage -quiet -r -J -V MIX -o '" + root +
                                 "/home/src/MIX.IMG' '" + temp + "/tree' 2>&1");
  ASSERT_TRUE(std::filesystem::exists(root + "/home/src/MIX.IMG")) << made;
  for (char const* profile : {"dvd-r", "bd-r"}) {
    SCOPED_TRACE(profile);
    std::string const disc = temp + "/" + profile + ".img";
    ASSERT_TRUE(sim::DiskTarget::CreateImage(disc, 0));
    auto optical =
        std::make_shared<sim::OpticalTarget>(*sim::OpticalTarget::FindProfile(profile), disc);
    ASSERT_NO_FATAL_FAILURE(Change(optical));
    EXPECT_EQ(fs->IsBlankDVD_R(8), std::string(profile) == "dvd-r");
    fs->DelEntry(fs->FileBurnList(), nullptr, 1);
    ASSERT_EQ(fs->AddEntry(fs->FileBurnList(), "C:/home/src/MIX.IMG", 1, 35, 0, 0, 0, 0), 0);
    ASSERT_EQ(Run(Manager::kBurnImage), Manager::kCompleted) << log->Text();
    EXPECT_TRUE(Logged("cdrecord complete")) << log->Text();
    EXPECT_EQ(optical->DiscStatus(), 2) << "finished";
    EXPECT_FALSE(fs->IsBlankDVD_R(8));
    EXPECT_NE(Shell("isoinfo -d -i '" + disc + "'").find("Volume id: MIX"), std::string::npos);
    EXPECT_EQ(Shell("isoinfo -J -x /SUB/TAKE.BIN -i '" + disc + "'"), big);
    EXPECT_EQ(Shell("isoinfo -J -x /NOTES.TXT -i '" + disc + "'"), "the notes");
    // A finished disc takes no second image.
    ASSERT_EQ(Run(Manager::kBurnImage), Manager::kFailed);
    EXPECT_TRUE(Logged("*** ERROR:  BURN FAILED  No/Wring disk")) << log->Text();
  }
  ASSERT_NO_FATAL_FAILURE(Change(drive));
}

}  // namespace

}  // namespace background_burn_test
