// The pitch correction of an exported file on its own: a sine Broadcast-WAV
// file written with libsndfile is shifted in place, then read back by soxi
// and libsndfile for its length and frequency, its header bytes compared.
#include <gtest/gtest.h>
#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "archiver/PitchShift.h"
#include "tests/support/ArchiverFixture.h"
#include "archiver/tests/PeakFrequency.h"
#include "tests/support/Bytes.h"

namespace pitch_shift_test {
namespace {

using testsupport::ReadAll;

// Writes a short stereo tone with a different pitch in each channel, shifts the file in place and
// measures what came out. Sine makes the input and Channel reads one side back, so each channel's
// pitch can be checked on its own and a swap or mix of the two would show. Each test works in its
// own folder, which is created before it and removed after it.
class PitchShiftTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's folder.
  std::string dir = ::testing::TempDir() + "pitch_shift_" + std::to_string(::getpid());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A stereo sine file, 880 Hz left and 440 Hz right, with a bext chunk.
  std::string Sine(int format, long rate, long frames) {
    std::string const path = dir + "/TONE.WAV";
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    SF_BROADCAST_INFO bext{};
    std::strcpy(bext.description, "TONE");
    bext.time_reference_low = 123456;
    // libsndfile needs the broadcast chunk before the first samples are written, so that it can
    // take its place in the header.
    EXPECT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    // Samples are interleaved: frame i has its left value at 2 * i and its right value at 2 * i +
    // 1.
    std::vector<double> x(static_cast<size_t>(frames * 2));
    for (long i = 0; i < frames; i++) {
      x[2 * i] = 0.5 * std::sin(2 * M_PI * 880.0 * i / rate);
      x[2 * i + 1] = 0.5 * std::sin(2 * M_PI * 440.0 * i / rate);
    }
    EXPECT_EQ(sf_writef_double(f, x.data(), frames), frames);
    // Closing completes the header with the final sizes; the file must not be read or shifted
    // before that.
    sf_close(f);
    return path;
  }
  // Reads the whole file, then picks every n-th sample from c on, n being the channel count. The
  // caller's info is filled in as well; a file that cannot be opened gives an empty result.
  std::vector<double> Channel(std::string const& path, int c, SF_INFO* info) {
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, info);
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return {};
    std::vector<double> x(static_cast<size_t>(info->frames * info->channels));
    EXPECT_EQ(sf_readf_double(f, x.data(), info->frames), info->frames);
    sf_close(f);
    std::vector<double> out;
    for (size_t i = static_cast<size_t>(c); i < x.size(); i += static_cast<size_t>(info->channels))
      out.push_back(x[i]);
    return out;
  }
};

TEST_F(PitchShiftTest, TheFileKeepsItsLengthAndHeaderAndMovesInPitch) {
  struct Case {
    int format;
    long rate;
    int change;  // hundredths of a cent
    int converter;
  } const cases[] = {{SF_FORMAT_PCM_16, 48000, 120000, SRC_SINC_FASTEST},
                     {SF_FORMAT_PCM_24, 44100, -50000, SRC_SINC_MEDIUM_QUALITY},
                     {SF_FORMAT_PCM_24, 96000, 2500, SRC_SINC_BEST_QUALITY}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.change);
    // Half a second of sound, such as 24000 frames at 48000 Hz.
    long const frames = c.rate / 2;
    std::string const path = Sine(c.format, c.rate, frames);
    // Read before the shift, because the shift overwrites this same file.
    std::string const before = ReadAll(path);
    ASSERT_EQ(archiver::PitchShiftWaveFile(path, c.change, c.converter), 0);
    std::string const after = ReadAll(path);
    // Only the samples change: the same size, every byte of the header kept.
    ASSERT_EQ(after.size(), before.size());
    // Skips the four letters of the chunk name and its four size bytes, so the header compared
    // below includes the size of the data.
    size_t const data = before.find("data") + 8;
    EXPECT_EQ(after.substr(0, data), before.substr(0, data));
    EXPECT_NE(after.substr(data), before.substr(data));
    EXPECT_EQ(std::stol(archivertest::Shell("soxi -s '" + path + "'")), frames);
    SF_INFO info{};
    // 120000 units make an octave. A change of 120000 doubles 880 Hz to 1760, -50000 gives about
    // 659 Hz, and 2500 gives about 893 Hz, still well beyond the 2 Hz tolerance from the unshifted
    // tone.
    double const ratio = std::pow(2.0, c.change / 120000.0);
    std::vector<double> const left = Channel(path, 0, &info);
    EXPECT_EQ(info.frames, frames);
    EXPECT_EQ(info.samplerate, c.rate);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | c.format);
    EXPECT_NEAR(archivertest::PeakFrequency(left, c.rate, 880 * ratio - 100, 880 * ratio + 100),
                880 * ratio, 2.0);
    std::vector<double> const right = Channel(path, 1, &info);
    EXPECT_NEAR(archivertest::PeakFrequency(right, c.rate, 440 * ratio - 60, 440 * ratio + 60),
                440 * ratio, 2.0);
    // The level stays.
    double sum = 0;
    // Leaves out the first and last fifth, where the shift may disturb the level. The remaining
    // three fifths of a sine of amplitude 0.5 should have an RMS of about 0.354.
    for (size_t i = left.size() / 5; i < left.size() * 4 / 5; i++) sum += left[i] * left[i];
    EXPECT_NEAR(std::sqrt(sum / (left.size() * 3 / 5)), 0.5 / std::sqrt(2.0), 0.06);
  }
}

TEST_F(PitchShiftTest, AFileThatIsNoSoundFileIsRefusedUntouched) {
  std::string const path = dir + "/NOTES.TXT";
  std::ofstream(path) << "not a sound file";
  // Only a nonzero result is required, not a particular code, and the text must remain as it was
  // written.
  EXPECT_NE(archiver::PitchShiftWaveFile(path, 10000, SRC_SINC_FASTEST), 0);
  EXPECT_EQ(ReadAll(path), "not a sound file");
  EXPECT_NE(archiver::PitchShiftWaveFile(dir + "/MISSING.WAV", 10000, SRC_SINC_FASTEST), 0);
}

}  // namespace
}  // namespace pitch_shift_test
