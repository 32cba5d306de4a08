// The project export, the whole request flow on the archiver task: takes of
// known samples on an audio volume (a FAT32 image made by mkfs.vfat), a
// project of 1, 2 or 24 tracks over them at 44.1 to 96 kHz and 16 or 24
// bits, exported as WAV and Broadcast-WAV files into the archive folder of a
// host drive. soxi, sox and libsndfile read the files back: rate, width,
// channels and length, the bext fields, the samples bit for bit without
// conversion, and the audio-CD conversion within -90 dB of sox's own.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "tests/support/AudioVolumeFixture.h"
#include "archiver/tests/PeakFrequency.h"
#include "control/inc/ProjectFiles.h"
#include "iface/BackgroundTaskManager.h"
#include "model/NPEData.h"
#include "model/System.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "model/LocatePoint.h"
#include "tests/support/Bytes.h"
#include "tests/support/SndfileFormat.h"

namespace archiver_export_test {
namespace {

using archivertest::Shell;
using projecttest::kBias;

// Two physical tracks to a logical one above 48 kHz, as on the boards.
struct TwoTrackAudio : Audio {
  int InterleaveFactor(unsigned long rate) const override { return rate > 48000 ? 2 : 1; }
};

std::string Le(long value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; i++) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Samples of a take: a sweep with a scrambled low part, so that every bit
// of every sample counts.
std::string Samples(long n, int bps, unsigned seed, double amplitude = 0.7) {
  std::string out;
  double const full = bps == 3 ? 8388607.0 : 32767.0;
  unsigned x = seed * 2654435761u + 7;
  for (long i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    double const phase = 2 * M_PI * (200.0 * i + 0.02 * i * i) / 48000.0;
    long v = std::lround(amplitude * full * std::sin(phase)) + static_cast<long>((x >> 16) % 7) - 3;
    out += Le(v, bps);
  }
  return out;
}

class ArchiverExportTest : public archivertest::AudioVolumeTest {
 protected:
  void SetUp() override {
    AudioVolumeTest::SetUp();
    if (HasFatalFailure()) return;
    archiver->WaveFormat(0);
    archiver->TimeRange(Archiver::kAll);
    archiver->LinearMode(0);
    controller->Prefs()->FileNameOption(0);
    controller->Prefs()->FileNameFormat(0);
    controller->Prefs()->ExportType(0);
    controller->System()->Projects()->GetProject(7)->Name("SONG");
  }
  std::unique_ptr<::Audio> Boards() override { return std::make_unique<TwoTrackAudio>(); }
  // A new song for the project: the controller's tick reads its slip offsets.
  Song* NewSong() {
    Song* const song = controller->Song();
    EXPECT_EQ(OnController([song] {
                song->Reset(1);
                return 1;
              }),
              1);
    return song;
  }

  // Project 7 at the rate and width with a take on each physical track of
  // the first logical tracks, starting one second in; what each logical
  // track's file must hold, frame by frame.
  std::vector<std::string> Project(int tracks, long rate, int bits, long frames) {
    int const bps = bits / 8;
    int const factor = rate > 48000 ? 2 : 1;
    Song* song = NewSong();
    song->SampleRate(rate);
    song->AudioFormat(bits == 24 ? 2 : 0);
    mask = Archiver::LogMask();
    std::vector<std::string> expected;
    for (int t = 0; t < tracks; t++) {
      // One stream, its samples dealt out to the physical tracks in turn.
      std::string const stream =
          Samples(frames / factor * factor, bps, static_cast<unsigned>(t + 1), amplitude);
      for (int k = 0; k < factor; k++) {
        std::string part;
        for (size_t f = static_cast<size_t>(k); f * bps < stream.size(); f += factor)
          part += stream.substr(f * bps, bps);
        Take(++nextId, part, bps);
        int const physical = t * factor + k;
        song->RegionList(physical)->AddTail(
            new Region(SampleNumber(kBias + 48000), FileID(nextId), SampleNumber(0),
                       SampleNumber(frames / factor)),
            1);
      }
      expected.push_back(stream);
      mask.SetTrack(t);
    }
    Stage();
    return expected;
  }
  // The project file where the export reads it, as the export dialog leaves it.
  void Stage() {
    ASSERT_EQ(M_SaveSong(controller->Song(), Volume(), "\\BACKUP\\PROJ07.TXT", Song::kFileTracks, 0,
                         1, 99),
              0);
    controller->System()->Projects()->GetProject(7)->SelectedFlag(1);
    archiver->ProjectNumber(7);
    archiver->ArchiveTracks(mask);
  }
  // The export request, run unattended on the archiver task to its end.
  void Export() {
    ASSERT_EQ(archiver->Export(), 0);
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int stable = 0;
    while (stable < 4 && std::chrono::steady_clock::now() < end) {
      int const s = archiver->State();
      stable = archiver->Parked() && (s == Archiver::kIdle || s == Archiver::kExportingFiles ||
                                      s == Archiver::kSet)
                   ? stable + 1
                   : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(stable, 4) << "state " << archiver->State();
  }
  std::string Audio(std::string const& name) const {
    return folder + "/SONG_EXPORT/Audio Files/" + name;
  }
  static long Soxi(std::string const& option, std::string const& path) {
    return std::atol(Shell("soxi " + option + " '" + path + "'").c_str());
  }
  // Every sample of the file as sox reads it, in the file's own width.
  std::string SoxData(std::string const& path, int bits) {
    std::string const out = temp + "/data.raw";
    ::unlink(out.c_str());
    Shell("sox '" + path + "' -t raw -e signed -b " + std::to_string(bits) + " -L '" + out + "'");
    return testsupport::ReadAll(out);
  }
  // The file read by soxi and libsndfile: rate, width, channels, length.
  void ExpectFormat(std::string const& path, long rate, int bits, int channels, long frames) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(std::filesystem::exists(path)) << Shell("ls -R '" + folder + "'") << log->Text();
    EXPECT_EQ(Soxi("-r", path), rate);
    EXPECT_EQ(Soxi("-b", path), bits);
    EXPECT_EQ(Soxi("-c", path), channels);
    EXPECT_EQ(Soxi("-s", path), frames);
    testsupport::ExpectSndfileFormat(path, rate, bits, channels, frames);
  }
  // Several files read at once, one soxi run an option and one shell for
  // the sox readings: a sox or soxi start costs more than its reading.
  void ExpectFormats(std::vector<std::string> const& paths, long rate, int bits, int channels,
                     long frames) {
    std::string quoted;
    for (std::string const& path : paths) {
      ASSERT_TRUE(std::filesystem::exists(path)) << Shell("ls -R '" + folder + "'") << log->Text();
      quoted += " '" + path + "'";
    }
    std::string const out = Shell("{ soxi -r" + quoted + "; soxi -b" + quoted + "; soxi -c" +
                                  quoted + "; soxi -s" + quoted + "; }");
    std::istringstream lines(out);
    std::vector<long> values;
    for (std::string line; std::getline(lines, line);) values.push_back(std::atol(line.c_str()));
    ASSERT_EQ(values.size(), 4 * paths.size()) << out;
    size_t const n = paths.size();
    for (size_t i = 0; i < n; i++) {
      SCOPED_TRACE(paths[i]);
      EXPECT_EQ(values[i], rate);
      EXPECT_EQ(values[n + i], bits);
      EXPECT_EQ(values[2 * n + i], channels);
      EXPECT_EQ(values[3 * n + i], frames);
      testsupport::ExpectSndfileFormat(paths[i], rate, bits, channels, frames);
    }
  }
  std::vector<std::string> SoxDatas(std::vector<std::string> const& paths, int bits) {
    std::string script;
    for (size_t i = 0; i < paths.size(); i++) {
      std::string const out = temp + "/data" + std::to_string(i) + ".raw";
      ::unlink(out.c_str());
      script += "sox '" + paths[i] + "' -t raw -e signed -b " + std::to_string(bits) + " -L '" +
                out + "'; ";
    }
    Shell("{ " + script + "}");
    std::vector<std::string> data;
    for (size_t i = 0; i < paths.size(); i++)
      data.push_back(testsupport::ReadAll(temp + "/data" + std::to_string(i) + ".raw"));
    return data;
  }
  // The bext chunk as libsndfile reads it.
  SF_BROADCAST_INFO Bext(std::string const& path) {
    SF_BROADCAST_INFO bext{};
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return bext;
    EXPECT_EQ(sf_command(f, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE) << path;
    sf_close(f);
    return bext;
  }

  Archiver::LogMask mask;
  unsigned long nextId = 0x100;
  double amplitude = 0.7;
};

TEST_F(ArchiverExportTest, MonoExportsReadBackBitForBitAtEveryRateAndWidth) {
  struct Case {
    int tracks;
    long rate;
    int bits;
    int wave;
  } const cases[] = {
      {1, 44100, 16, 0},
      {2, 48000, 24, 1},
      {2, 88200, 16, 0},
      // A 24-track unit holds 12 tracks at 96 kHz.
      {1, 96000, 24, 1},
      {24, 48000, 16, 1},
      {24, 44100, 24, 0},
      {12, 96000, 24, 0},
  };
  int run = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.tracks) + " tracks at " + std::to_string(c.rate) + "/" +
                 std::to_string(c.bits) + (c.wave == 1 ? " BWAV" : " WAV"));
    std::filesystem::remove_all(folder + "/SONG_EXPORT");
    mask = Archiver::LogMask();
    long const frames = c.tracks > 2 ? 3000 : 20000 + run * 777;
    std::vector<std::string> const expected = Project(c.tracks, c.rate, c.bits, frames);
    if (HasFatalFailure()) return;
    archiver->WaveFormat(c.wave);
    ASSERT_NO_FATAL_FAILURE(Export());
    ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
    EXPECT_EQ(archiver->State(), Archiver::kIdle);
    int const factor = c.rate > 48000 ? 2 : 1;
    std::vector<std::string> paths;
    for (int t = 0; t < c.tracks; t++) {
      char name[32];
      std::snprintf(name, sizeof name, "T%02d-0001.WAV", t + 1);
      paths.push_back(Audio(name));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectFormats(paths, c.rate, c.bits, 1, frames / factor * factor));
    std::vector<std::string> const data = SoxDatas(paths, c.bits);
    for (int t = 0; t < c.tracks; t++) {
      std::string const& path = paths[static_cast<size_t>(t)];
      std::string const name = path.substr(path.rfind('/') + 1);
      EXPECT_TRUE(data[static_cast<size_t>(t)] == expected[static_cast<size_t>(t)]) << name;
      // The header: 44 bytes, or 910 with the bext chunk, its sizes true.
      std::string const file = testsupport::ReadAll(path);
      auto u32 = [&](size_t at) {
        return static_cast<unsigned long>(
            static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8 |
            static_cast<unsigned char>(file[at + 2]) << 16 |
            static_cast<unsigned long>(static_cast<unsigned char>(file[at + 3])) << 24);
      };
      size_t const header = c.wave == 1 ? 910 : 44;
      ASSERT_GT(file.size(), header);
      EXPECT_EQ(u32(4), file.size() - 8);
      EXPECT_EQ(file.substr(36, 4), c.wave == 1 ? "bext" : "data");
      EXPECT_EQ(file.substr(header - 8, 4), "data");
      EXPECT_EQ(u32(header - 4), file.size() - header);
      if (c.wave == 1) {
        EXPECT_EQ(u32(40), 858u);
        // UMID, reserved bytes and coding history are zero.
        EXPECT_EQ(file.substr(392, 510), std::string(510, '\0'));
        SF_BROADCAST_INFO const b = Bext(path);
        char want[64];
        std::snprintf(want, sizeof want, "PROJ007 %-16s TRK%03d ", "SONG", t + 1);
        EXPECT_EQ(std::string(b.description, std::strlen(want)), want);
        EXPECT_EQ(b.time_reference_low, 48000u * factor);
        EXPECT_EQ(b.time_reference_high, 0u);
        EXPECT_EQ(b.version, 1);
        EXPECT_NE(std::string(b.description, 256).find(" Notes: "), std::string::npos)
            << b.description;
        std::string const originator(b.originator, strnlen(b.originator, 32));
        EXPECT_EQ(originator, std::string(theFileSystem->WavOriginator()) + " -x");
        std::string const date(b.origination_date, 10), time(b.origination_time, 8);
        EXPECT_TRUE(date[4] == '-' && date[7] == '-' && std::isdigit(date[0])) << date;
        EXPECT_TRUE(time[2] == ':' && time[5] == ':' && std::isdigit(time[7])) << time;
        std::string const reference(b.originator_reference, 32);
        EXPECT_EQ(reference.substr(17, 6),
                  std::string(time, 0, 2) + time.substr(3, 2) + time.substr(6, 2));
        std::string prefix(theFileSystem->WavOriginatorRef());
        prefix.resize(17, '\0');
        EXPECT_EQ(reference.substr(0, 17), prefix);
        for (int i = 23; i < 32; i++) EXPECT_TRUE(std::isdigit(reference[static_cast<size_t>(i)]));
      }
    }
    EXPECT_FALSE(std::filesystem::exists(Audio(ArchiverTask::PartialFileName())));
    run++;
  }
}

TEST_F(ArchiverExportTest, GapsAreFilesOfTheirOwnOrSilenceByTheLinearMode) {
  Song* song = NewSong();
  song->SampleRate(48000);
  song->AudioFormat(0);
  std::string const a = Samples(3000, 2, 1), b = Samples(2000, 2, 2);
  Take(0x201, a, 2);
  Take(0x202, b, 2);
  song->RegionList(0)->AddTail(
      new Region(SampleNumber(kBias), FileID(0x201), SampleNumber(0), SampleNumber(3000)), 1);
  song->RegionList(0)->AddTail(
      new Region(SampleNumber(kBias + 5000), FileID(0x202), SampleNumber(0), SampleNumber(2000)),
      1);
  mask.SetTrack(0);
  controller->Prefs()->FileNameFormat(3);
  song->TrackName(0, "T01-Bass");
  Stage();
  ASSERT_NO_FATAL_FAILURE(Export());
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  // Linear mode 0: a file a region, the second with region number 2.
  EXPECT_TRUE(SoxData(Audio("T01-0001-Bass.WAV"), 16) == a);
  EXPECT_TRUE(SoxData(Audio("T01-0002-Bass.WAV"), 16) == b);

  // "FILL GAPS ONLY": one file, the gap silent.
  std::filesystem::remove_all(folder + "/SONG_EXPORT");
  archiver->LinearMode(3);
  ASSERT_NO_FATAL_FAILURE(Export());
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_TRUE(SoxData(Audio("T01-0001-Bass.WAV"), 16) == a + std::string(4000, '\0') + b);
  EXPECT_FALSE(std::filesystem::exists(Audio("T01-0002-Bass.WAV")));

  // "FRONT+GAPS+BACK" over the marks at 0.5 s and 0.25 s past the end.
  std::filesystem::remove_all(folder + "/SONG_EXPORT");
  archiver->LinearMode(1);
  archiver->TimeRange(Archiver::kMarkRange);
  song->AddPoint(new LocatePoint(SampleNumber(kBias + 1000), -1, "IN"));
  song->AddPoint(new LocatePoint(SampleNumber(kBias + 9000), -2, "OUT"));
  Stage();
  ASSERT_NO_FATAL_FAILURE(Export());
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  ASSERT_NO_FATAL_FAILURE(ExpectFormat(Audio("T01-0001-Bass.WAV"), 48000, 16, 1, 8000));
  EXPECT_TRUE(SoxData(Audio("T01-0001-Bass.WAV"), 16) ==
              a.substr(2000) + std::string(4000, '\0') + b + std::string(4000, '\0'));
}

// The pitch chain's export: event 33 of the background task manager with
// no copy-list entry runs the archiver's export set up for it, and each
// file comes out moved by the edit record's pitch change, its length kept.
TEST_F(ArchiverExportTest, ThePitchExportRunsAsABackgroundTaskAtThePitchAsked) {
  long const rate = 48000, frames = 24000;
  std::string tone;
  for (long i = 0; i < frames; i++)
    tone += Le(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 1000.0 * i / rate)), 2);
  Take(0x301, tone, 2);
  BackgroundTaskManager manager;
  archiver->WaveFormat(1);
  archiver->LinearMode(1);
  archiver->TimeRange(Archiver::kMarkRange);
  struct Case {
    int change;  // hundredths of a cent
    double low, high;
  } const cases[] = {{10000, 950, 1150}, {-120000, 400, 600}, {-2500, 950, 1050}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.change);
    std::filesystem::remove_all(folder + "/SONG_EXPORT");
    Song* song = NewSong();
    song->SampleRate(rate);
    song->AudioFormat(0);
    song->RegionList(0)->AddTail(
        new Region(SampleNumber(kBias), FileID(0x301), SampleNumber(0), SampleNumber(frames)), 1);
    song->AddPoint(new LocatePoint(SampleNumber(kBias), -1, "IN"));
    song->AddPoint(new LocatePoint(SampleNumber(kBias + frames), -2, "OUT"));
    mask = Archiver::LogMask();
    mask.SetTrack(0);
    Stage();
    controller->System()->NPE()->PitchChange(c.change);
    BackgroundTaskManager::Status(BackgroundTaskManager::kWatched);
    manager.HandleEvent(MorvuEvent(BackgroundTaskManager::kExport, 0));
    EXPECT_EQ(BackgroundTaskManager::Status(), BackgroundTaskManager::kCompleted);
    ASSERT_EQ(manager.Error(), 0) << log->Text();
    EXPECT_EQ(archiver->PitchChange(), 0);
    std::string const path = Audio("T01-0001.WAV");
    ASSERT_NO_FATAL_FAILURE(ExpectFormat(path, rate, 16, 1, frames));
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<double> x(static_cast<size_t>(info.frames));
    EXPECT_EQ(sf_read_double(f, x.data(), info.frames), info.frames);
    sf_close(f);
    double const want = 1000.0 * std::pow(2.0, c.change / 120000.0);
    EXPECT_NEAR(archivertest::PeakFrequency(x, rate, c.low, c.high), want, 2.0);
    // The level stays: the two taps' windows sum to one.
    double sum = 0;
    for (size_t i = x.size() / 5; i < x.size() * 4 / 5; i++) sum += x[i] * x[i];
    EXPECT_NEAR(std::sqrt(sum / (x.size() * 3 / 5)), 0.5 / std::sqrt(2.0), 0.06);
    // The bext chunk is kept with its time reference.
    EXPECT_EQ(Bext(path).time_reference_low, 0u);
  }
  BackgroundTaskManager::Status(BackgroundTaskManager::kIdle);
}

TEST_F(ArchiverExportTest, AStereoPairIsOneInterleavedFile) {
  controller->Prefs()->ExportType(1);
  controller->Prefs()->ExportLeft(0);
  controller->Prefs()->ExportRight(1);
  controller->ArchiveFileName("MIX-stereo.wav");
  struct Case {
    long rate;
    int bits;
    int wave;
  } const cases[] = {{48000, 24, 1}, {96000, 24, 1}, {44100, 16, 0}, {88200, 16, 0}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.bits));
    archiver->WaveFormat(c.wave);
    std::vector<std::string> const sides = Project(2, c.rate, c.bits, 30000);
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(Export());
    ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
    // No folder for a stereo file: it goes where the archive folder is.
    std::string const path = folder + "/MIX-stereo.wav";
    ASSERT_NO_FATAL_FAILURE(ExpectFormat(path, c.rate, c.bits, 2, 30000));
    size_t const bps = static_cast<size_t>(c.bits / 8);
    std::string want;
    for (size_t f = 0; f < 30000; f++)
      want += sides[0].substr(f * bps, bps) + sides[1].substr(f * bps, bps);
    EXPECT_TRUE(SoxData(path, c.bits) == want);
    if (c.wave == 1)
      EXPECT_EQ(Bext(path).time_reference_low, c.rate > 48000 ? 96000u : 48000u);
    else
      EXPECT_EQ(testsupport::ReadAll(path).substr(36, 4), "data");
    std::filesystem::remove(path);
  }
  // The same track on both sides.
  controller->Prefs()->ExportRight(0);
  std::vector<std::string> const one = Project(1, 48000, 16, 5000);
  ASSERT_NO_FATAL_FAILURE(Export());
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  std::string want;
  for (size_t f = 0; f < 5000; f++) want += one[0].substr(f * 2, 2) + one[0].substr(f * 2, 2);
  EXPECT_TRUE(SoxData(folder + "/MIX-stereo.wav", 16) == want);
}

// The audio-CD export of a pair as sox converts the same samples.
class AudioCDExport : public ArchiverExportTest {
 protected:
  void SetUp() override {
    ArchiverExportTest::SetUp();
    if (HasFatalFailure()) return;
    controller->Prefs()->ExportType(2);
    controller->Prefs()->ExportLeft(0);
    controller->Prefs()->ExportRight(1);
    controller->Prefs()->RateConvertMode(2);
    controller->ArchiveFileName("CD.WAV");
    amplitude = 0.95;
  }
  // The pair's samples as a stereo WAV file that sox converts itself.
  std::string SoxConverted(std::vector<std::string> const& sides, long rate, int bits) {
    int const bps = bits / 8;
    std::string interleaved;
    for (size_t f = 0; f * bps < sides[0].size(); f++)
      interleaved += sides[0].substr(f * bps, bps) + sides[1].substr(f * bps, bps);
    std::string const raw = temp + "/pair.raw", out = temp + "/sox.raw";
    std::ofstream(raw, std::ios::binary) << interleaved;
    ::unlink(out.c_str());
    Shell("sox -t raw -r " + std::to_string(rate) + " -e signed -b " + std::to_string(bits) +
          " -c 2 -L '" + raw + "' -t raw -e signed -b 24 -L '" + out + "' rate -v 44100");
    return testsupport::ReadAll(out);
  }
};

TEST_F(AudioCDExport, AConvertedExportIsWithin90dBOfSoxsConversion) {
  struct Case {
    long rate;
    int bits;
  } const cases[] = {{48000, 24}, {96000, 24}, {88200, 16}, {44100, 24}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.bits));
    long const frames = c.rate;  // a second
    std::vector<std::string> const sides = Project(2, c.rate, c.bits, frames);
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(Export());
    ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
    std::string const path = folder + "/CD.WAV";
    long const want = static_cast<long>(static_cast<long long>(frames) * 44100 / c.rate);
    ASSERT_NO_FATAL_FAILURE(ExpectFormat(path, 44100, 16, 2, want));
    std::string const got = SoxData(path, 16);
    std::string const ref = SoxConverted(sides, c.rate, c.bits);
    ASSERT_GE(ref.size() / 6, static_cast<size_t>(want) - 50) << ref.size();
    auto sample16 = [&](size_t i) {
      return static_cast<int16_t>(static_cast<unsigned char>(got[2 * i]) |
                                  static_cast<unsigned char>(got[2 * i + 1]) << 8) /
             32768.0;
    };
    auto sample24 = [&](size_t i) {
      return (static_cast<unsigned char>(ref[3 * i]) |
              static_cast<unsigned char>(ref[3 * i + 1]) << 8 |
              static_cast<signed char>(ref[3 * i + 2]) << 16) /
             8388608.0;
    };
    // The middle of the second: the filters' edges aside.
    double signal = 0, error = 0;
    for (size_t i = 2 * 4410; i < 2 * 39690; i++) {
      double const a = sample16(i), b = sample24(i);
      signal += b * b;
      error += (a - b) * (a - b);
    }
    double const db = 10 * std::log10(error / signal);
    EXPECT_LT(db, -90.0) << db;
    std::filesystem::remove(path);
  }
}

TEST_F(AudioCDExport, SixteenBitsAt44kHzAreCopiedAndTwentyFourAreDithered) {
  std::vector<std::string> const sides = Project(2, 44100, 16, 10000);
  ASSERT_NO_FATAL_FAILURE(Export());
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  std::string want;
  for (size_t f = 0; f < 10000; f++) want += sides[0].substr(f * 2, 2) + sides[1].substr(f * 2, 2);
  EXPECT_TRUE(SoxData(folder + "/CD.WAV", 16) == want);
  EXPECT_FALSE(log->Has("Resample Ratio"));

  // A steady level of 0.3 of a 16-bit step: plain rounding makes it 0
  // everywhere, triangular dither a mean of 0.3 steps.
  std::filesystem::remove(folder + "/CD.WAV");
  Song* song = NewSong();
  song->SampleRate(48000);
  song->AudioFormat(2);
  std::string level;
  for (int i = 0; i < 48000; i++) level += Le(77, 3);  // 77 / 256 of a 16-bit step
  Take(0x301, level, 3);
  for (int t = 0; t < 2; t++) {
    song->RegionList(t)->AddTail(
        new Region(SampleNumber(kBias), FileID(0x301), SampleNumber(0), SampleNumber(48000)), 1);
  }
  Stage();
  ASSERT_NO_FATAL_FAILURE(Export());
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  std::string const got = SoxData(folder + "/CD.WAV", 16);
  ASSERT_EQ(got.size(), 44100u * 4);
  double sum = 0;
  int nonzero = 0, n = 0;
  for (size_t i = 2 * 4410; i < 2 * 39690; i++, n++) {
    int const v = static_cast<int16_t>(static_cast<unsigned char>(got[2 * i]) |
                                       static_cast<unsigned char>(got[2 * i + 1]) << 8);
    EXPECT_LE(std::abs(v), 1);
    sum += v;
    nonzero += v != 0;
  }
  EXPECT_NEAR(sum / n, 77.0 / 256, 0.03);
  EXPECT_GT(nonzero, n / 5);
}

// A typed stereo file name that would leave the export folder.
class RefusedName : public ArchiverExportTest, public ::testing::WithParamInterface<char const*> {};

TEST_P(RefusedName, ANameThatWouldLeaveItsFolderIsRefused) {
  controller->Prefs()->ExportType(1);
  controller->ArchiveFileName(GetParam());
  Project(2, 48000, 16, 2000);
  ASSERT_NO_FATAL_FAILURE(Export());
  EXPECT_EQ(archiver->ErrorCode(), ERR_FILE_OPEN) << log->Text();
  std::vector<std::string> const m = Messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "CAN'T OPEN FILE|"), m.end())
      << ::testing::PrintToString(m);
  EXPECT_FALSE(std::filesystem::exists(Host("escape.wav")));
  EXPECT_FALSE(std::filesystem::exists(Host("home/escape.wav")));
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << Shell("ls -R '" + folder + "'");
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedName,
                         ::testing::Values("../../escape.wav", "/home/escape.wav", "..\\escape.wav",
                                           "C:escape.wav", ".."));

}  // namespace

}  // namespace archiver_export_test
