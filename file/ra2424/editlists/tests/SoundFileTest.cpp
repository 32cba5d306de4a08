// Sound-data files on a host folder: Broadcast-WAV files the library writes,
// read back by soxi and libsndfile; WAV and Broadcast-WAV files made by sox
// and libsndfile, and Sound Designer II files laid out by the test, read by
// the library sample for sample; the registry; the write limits.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/editlists/MrExtent.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEvent.h"
#include "tests/support/HostFolderVolume.h"
#include "tests/support/Bytes.h"

namespace sound_file_test {

namespace {

using testsupport::Le32;

using testsupport::ReadAll;

// Checks sound-data files in both directions: what the library writes is read by independent
// tools, and what those tools or the test write is read by the library. Generated patterns give
// known values, which are compared as raw bytes, through ReadSamples and through the extent lists
// the mixer uses. A volume fixture maps a host folder to the volume name below, so one file can be
// reached by host path and by library name. Sounds come from SoundDataCreator, whose shared table
// tracks them by reference, so the tests take a reference on each sound they use and release it
// while the fixture is alive.
char kProject[] = "Take Disk:Song";
char kVolume[] = "Take Disk";

// Runs a command and returns its output with error output merged in and trailing newlines and
// spaces removed. The exit status is not looked at, so callers compare the text: an empty string
// from sox means it had nothing to report.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A signed ramp of n samples, little-endian, that uses every byte.
std::string Pattern(size_t n, int bytes) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // The shift brings the top bytes of the product's low 32 bits down to the sample's width. For
    // i = 1 the product is 0x9E3779B1: two bytes give 0x9E37, stored as 37 9E, and three give
    // 0x9E3779, stored as 79 37 9E.
    int32_t v = static_cast<int32_t>((i * 2654435761u) >> (32 - 8 * bytes));
    for (int b = 0; b < bytes; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFF);
  }
  return out;
}

// Takes a sample index, not a byte offset, and returns the value on the 24-bit scale whatever the
// width. The 16-bit sample 0x9E37 is -25,033 and comes back as -25,033 * 256 = -6,408,448.
long SampleOf(const std::string& pattern, size_t i, int bytes) {
  return MrExtent::GetSampValFromBuff(
      reinterpret_cast<const unsigned char*>(pattern.data()) + i * bytes, bytes);
}

TEST(SoundFileTest, BroadcastWavWrittenByTheLibraryReadsInSoxiAndLibsndfile) {
  struct Case {
    FileTypeEnum type;
    int rateCode;
    uint32_t page;
    long long origin;
    int bytes;
    int rate;
    uint32_t header;
    // The filler pads the header to a multiple of the page. Its payload starts at 910 and the data
    // chunk's tag and size take 8 bytes, so a 2,048-byte header leaves 2,048 - 8 - 910 = 1,130.
    uint32_t filler;  // 0: none
  } const cases[] = {
      {kFileTypeWAV_16, 1, 1, 480000, 2, 44100, 910, 0},
      {kFileTypeWAV_24, 4, 512, -1, 3, 48000, 1024, 106},
      {kFileTypeWAV_24, 0, 2048, 0x1234567, 3, 44100, 2048, 1130},
      {kFileTypeWAV_16, 6, 4096, 7, 2, 48000, 4096, 3178},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    SoundVolumeFixture fx(c.page);
    fx.project->SetSampleRate(c.rateCode, false);
    char name[16];
    std::snprintf(name, sizeof name, "Take%d", ++k);
    SoundData* s = SoundDataCreator::NewUserSoundData(c.type, kProject, kVolume, name, c.origin, 0);
    ASSERT_NE(s, nullptr);
    s->vIncRefCount();
    EXPECT_STREQ(s->SD_GetName(), name);
    EXPECT_EQ(s->GetHeaderLength(), c.header);
    size_t const n = 3001;
    std::string samples = Pattern(n, c.bytes);
    // Appended in two blocks as the writer does.
    EXPECT_EQ(s->WriteSamples(1000, samples.data(), 1), 1000u);
    // The second block has no position of its own: it must land right after the first 1,000
    // samples for the whole-file comparison below to hold.
    EXPECT_EQ(s->WriteSamples(2001, samples.data() + 1000 * c.bytes, 1), 2001u);
    EXPECT_EQ(s->GetSoundDataLength(), 3001);
    // These three calls finish the file, and the checks on its size and its chunk lengths depend
    // on them having run.
    s->TruncateExcess();
    s->UpdateHeader(kProject);
    s->CommitWrites();

    std::string const path = fx.Path((std::string(name) + ".wav").c_str());
    std::string const file = ReadAll(path);
    ASSERT_EQ(file.size(), c.header + n * c.bytes);
    EXPECT_EQ(file.compare(c.header - 8, 4, "data"), 0);
    EXPECT_EQ(Le32(file, c.header - 4), n * c.bytes);
    // The RIFF size leaves out its own tag and size field, 8 bytes. For the first case the file
    // has 910 + 6,002 = 6,912 bytes and the field says 6,904.
    EXPECT_EQ(Le32(file, 4), file.size() - 8);
    if (c.filler) {
      EXPECT_EQ(file.compare(902, 4, "dmy "), 0);
      EXPECT_EQ(Le32(file, 906), c.filler);
    }
    EXPECT_EQ(file.substr(c.header), samples);

    EXPECT_EQ(Shell("soxi -r '" + path + "'"), std::to_string(c.rate));
    EXPECT_EQ(Shell("soxi -b '" + path + "'"), std::to_string(8 * c.bytes));
    EXPECT_EQ(Shell("soxi -c '" + path + "'"), "1");
    EXPECT_EQ(Shell("soxi -s '" + path + "'"), std::to_string(n));

    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, c.rate);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(n));
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.bytes == 2 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    SF_BROADCAST_INFO bext{};
    ASSERT_EQ(sf_command(f, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    EXPECT_EQ(std::string(bext.originator, 22), "Torvanex, Inc.  RA2424");
    // The originator is a fixed-width field, so the text is compared by length and the byte after
    // it is checked separately.
    EXPECT_EQ(bext.originator[22], 0);
    // An origin of -1 means no recorded time. The file format has no such state and carries 0; the
    // difference survives in the data set, where the record-time attribute is absent.
    EXPECT_EQ(bext.time_reference_low, c.origin >= 0 ? static_cast<uint32_t>(c.origin) : 0u);
    EXPECT_EQ(bext.time_reference_high, 0u);
    EXPECT_EQ(bext.version, 0);
    char history[64];
    std::snprintf(history, sizeof history, "A=PCM, F=%d, W=%d, M=mono\n", c.rate, 8 * c.bytes);
    EXPECT_EQ(std::string(bext.coding_history), history);
    // The date and time of the sound's time stamp, local time.
    OsTimeStruct t;
    // Month and day count from 0 in this struct, hence the + 1 on both. The date field holds
    // exactly ten characters with no terminator, so ten are compared.
    OsTime::UnixToStruct(t, OsTime::StampToUnix(s->SD_GetTimeStamp()));
    char date[16];
    std::snprintf(date, sizeof date, "%4d-%02d-%02d", t.year, t.month + 1, t.day + 1);
    EXPECT_EQ(std::string(bext.origination_date, 10), date);
    std::vector<int> read(n);
    EXPECT_EQ(sf_read_int(f, read.data(), static_cast<sf_count_t>(n)), static_cast<sf_count_t>(n));
    sf_close(f);
    // libsndfile scales integers to 32 bits while SampleOf uses 24. Both sides are shifted down to
    // the file's own width: for 16 bits by 16 and 8, for 24 bits by 8 and 0.
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(read[i] >> (32 - 8 * c.bytes),
                SampleOf(samples, i, c.bytes) >> (c.bytes == 2 ? 8 : 0))
          << i;

    mxDataSet* ds = s->GetSoundData();
    EXPECT_STREQ(ds->GetAttributeValue("sample-rate"), std::to_string(c.rate).c_str());
    // The sample-size attribute is text and counts bytes, unlike the bits that soxi reports.
    EXPECT_STREQ(ds->GetAttributeValue("sample-size"), std::to_string(c.bytes).c_str());
    if (c.origin < 0)
      EXPECT_EQ(ds->GetAttributeValue("record-time"), nullptr);
    else
      EXPECT_STREQ(ds->GetAttributeValue("record-time"), std::to_string(c.origin).c_str());
    s->vDecRefCount();
  }
}

TEST(SoundFileTest, SoxAndLibsndfileFilesReadSampleForSample) {
  SoundVolumeFixture fx;
  size_t const n = 4100;  // even, for the stereo file
  // The 16-bit pattern serves two files: as 4,100 mono samples, and as 2,050 stereo frames with
  // even samples on the left and odd ones on the right.
  std::string const p16 = Pattern(n, 2), p24 = Pattern(n, 3);
  WriteFile(fx.Path("p16.raw"), p16);
  WriteFile(fx.Path("p24.raw"), p24);
  std::string const raw = "sox -t raw -e signed-integer -c 1 ";
  ASSERT_EQ(Shell(raw + "-r 44100 -b 16 '" + fx.Path("p16.raw") + "' --comment 'odd' '" +
                  fx.Path("Sox 16.wav") + "'"),
            "");
  ASSERT_EQ(
      Shell(raw + "-r 96000 -b 24 '" + fx.Path("p24.raw") + "' '" + fx.Path("Sox 24.WAV") + "'"),
      "");
  ASSERT_EQ(Shell("sox -t raw -e signed-integer -r 48000 -b 16 -c 2 '" + fx.Path("p16.raw") +
                  "' '" + fx.Path("stereo.wav") + "'"),
            "");
  {
    // libsndfile writes the Broadcast-WAV one, with a time reference above
    // 32 bits.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(fx.Path("bwf.bwf").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    SF_BROADCAST_INFO bext{};
    std::strcpy(bext.originator, "Elsewhere");
    bext.time_reference_low = 123456;
    bext.time_reference_high = 2;
    std::strcpy(bext.coding_history, "A=PCM,F=48000,W=24,M=mono\r\n");
    bext.coding_history_size = static_cast<uint32_t>(std::strlen(bext.coding_history));
    // libsndfile takes the broadcast chunk before any audio is written, so this must precede
    // sf_write_int.
    ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    std::vector<int> v(n);
    // Multiplying by 256 lifts the 24-bit value to the 32-bit full scale of sf_write_int, which
    // puts the original three bytes back into the file.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int>(SampleOf(p24, i, 3) * 256);
    ASSERT_EQ(sf_write_int(f, v.data(), static_cast<sf_count_t>(n)), static_cast<sf_count_t>(n));
    // Closing completes the header; the library opens this file in the loop below.
    sf_close(f);
  }
  struct Case {
    const char* file;
    const char* name;
    const std::string* pattern;
    int bytes;
    const char* rate;
    unsigned long channels;
    long long origin;
  } const cases[] = {
      {"Sox 16.wav", "Sox 16", &p16, 2, "44100", 1, -1},
      {"Sox 24.WAV", "Sox 24", &p24, 3, "96000", 1, -1},
      {"stereo.wav", "stereo", &p16, 2, "48000", 2, -1},
      {"bwf.bwf", "bwf", &p24, 3, "48000", 1, (2LL << 32) + 123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SoundData* s = SoundDataCreator::ExistingSoundData(kVolume, c.file, kSoundWAV);
    ASSERT_NE(s, nullptr);
    s->vIncRefCount();
    EXPECT_STREQ(s->SD_GetName(), c.name);
    EXPECT_EQ(s->GetSampleSize(), static_cast<unsigned long>(c.bytes));
    // The length counts frames, as soxi does.
    size_t const frames = n / c.channels;
    // Stereo tells frames from samples: 4,100 / 2 = 2,050, and both soxi and the library must say
    // so.
    EXPECT_EQ(Shell("soxi -s '" + fx.Path(c.file) + "'"), std::to_string(frames));
    EXPECT_EQ(s->GetSoundDataLength(), static_cast<long long>(frames));
    EXPECT_EQ(s->GetNumChannels(), c.channels);
    // The origin joins both halves of the time reference: 2 * 2^32 + 123,456 = 8,590,058,048.
    // Keeping just the low half would give 123,456.
    EXPECT_EQ(s->GetOrigTime(), c.origin);
    EXPECT_EQ(s->GetFileTypeEnum(), c.bytes == 3 ? kFileTypeWAV_24 : kFileTypeWAV_16);
    EXPECT_STREQ(s->GetSoundData()->GetAttributeValue("sample-rate"), c.rate);
    // A stereo file reads its first channel.
    std::string got(frames * c.bytes, '\0'), want;
    for (size_t i = 0; i < frames; ++i)
      want += c.pattern->substr(i * c.channels * c.bytes, c.bytes);
    EXPECT_EQ(s->ReadSamples(0, 0, frames, got.data()), frames);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of binary bytes.
    EXPECT_TRUE(got == want) << "samples differ";
    // Through the extents as the mixer reads them.
    MrExtentList list;
    // Extent values are indexed from the start of the request, so index 0 is sample 100 of the
    // sound. ReadSync has to fill the extents before values are taken from them.
    s->SD_GetExtentList(100, 50, &list, 0, 1);
    list.ReadSync(kReadIfDirty);
    ASSERT_NE(list.FirstExtent(), nullptr);
    for (unsigned long i = 0; i < 50; ++i)
      ASSERT_EQ(list.FirstExtent()->GetSampleVal(i), SampleOf(want, 100 + i, c.bytes));
    s->vDecRefCount();
  }
}

// A stereo WAV made by sox, on a manager without a memory volume: it reads,
// and its length is soxi's count of frames.
TEST(SoundFileTest, StereoWavReadsWithoutAMemoryVolumeAtSoxisLength) {
  SoundVolumeFixture fx(1, false);
  ASSERT_EQ(Shell("sox -q -n -r 44100 -b 16 -c 2 '" + fx.Path("two.wav") + "' synth 0.3 sine 440"),
            "");
  // 0.3 s at 44,100 Hz is 13,230 frames; counting both channels' samples would give 26,460.
  ASSERT_EQ(Shell("soxi -s '" + fx.Path("two.wav") + "'"), "13230");
  SoundData* s = SoundDataCreator::ExistingSoundData(kVolume, "two.wav", kSoundWAV);
  ASSERT_NE(s, nullptr);
  s->vIncRefCount();
  EXPECT_EQ(s->GetNumChannels(), 2u);
  EXPECT_EQ(s->GetSampleSize(), 2u);
  EXPECT_EQ(s->GetSoundDataLength(), 13230);
  s->vDecRefCount();
}

// A stereo WAV whose channels differ (made by sox): an event on it plays
// the left channel, read from any position, through the event and through
// the extents the mixer reads; the right channel stays out of it.
TEST(SoundFileTest, AStereoWavPlaysItsLeftChannel) {
  SoundVolumeFixture fx;
  ASSERT_EQ(Shell("sox -q -n -r 48000 -b 16 -c 2 '" + fx.Path("pair.wav") +
                  "' synth 0.2 sine 440 square 1250 vol 0.5"),
            "");
  std::string channel[2];
  // sox numbers channels from 1, so index 0 takes remix 1, the left channel. These separate files
  // are the reference for the reads below.
  for (int k : {0, 1}) {
    std::string const raw = fx.Path(k == 0 ? "ch0.raw" : "ch1.raw");
    ASSERT_EQ(Shell("sox '" + fx.Path("pair.wav") + "' -t raw -e signed-integer -b 16 '" + raw +
                    "' remix " + std::to_string(k + 1)),
              "");
    channel[k] = ReadAll(raw);
  }
  ASSERT_EQ(channel[0].size(), 9600u * 2);
  // If the channels were alike, reading the wrong one would go unnoticed.
  ASSERT_NE(channel[0], channel[1]);
  SoundData* s = SoundDataCreator::ExistingSoundData(kVolume, "pair.wav", kSoundWAV);
  ASSERT_NE(s, nullptr);
  s->vIncRefCount();
  ASSERT_EQ(s->GetSoundDataLength(), 9600);
  {
    // An event 3000 samples into the sound; a read past the sound's end
    // comes back short.
    UserSoundEvent event(s, 3000, 5000);
    std::string got(5000 * 2, '\0');
    // Positions are relative to the event, so this reads from 3,000 + 1,000 = 4,000 in the sound.
    // It runs 1,000 samples past the event's length but ends at 9,000, inside the sound's 9,600,
    // and still returns 0. The samples come back without the event's fades.
    EXPECT_EQ(event.GetSamples(got.data(), 1000, 5000), 0);
    EXPECT_TRUE(got == channel[0].substr(4000 * 2, got.size())) << "not the left channel";
    std::string tail(2000 * 2, '\0');
    // From 8,000 there are 9,600 - 8,000 = 1,600 samples left; the count returned is what was
    // read, not what was asked.
    EXPECT_EQ(s->ReadSamples(8000, 0, 2000, tail.data()), 1600u);
    EXPECT_TRUE(tail.substr(0, 1600 * 2) == channel[0].substr(8000 * 2)) << "tail";
  }
  MrExtentList list;
  s->SD_GetExtentList(7000, 600, &list, 0, 1);
  list.ReadSync(kReadIfDirty);
  // Counts on across extents, because the 600 samples may arrive in more than one piece; the total
  // is checked after the loop.
  unsigned long i = 0;
  for (MrExtent* e = list.FirstExtent(); e; e = list.GetNextExtent(e))
    for (unsigned long k = 0; k < e->GetLength(); ++k, ++i)
      ASSERT_EQ(e->GetSampleVal(k), SampleOf(channel[0], 7000 + i, 2)) << i;
  EXPECT_EQ(i, 600u);
  s->vDecRefCount();
}

// Sound Designer II: big-endian samples in the data fork from byte 0, the
// format in the attributes the Mac volume hands over for its resources.
TEST(SoundFileTest, SoundDesignerTwoFilesReadFromTheirDataForkAndAttributes) {
  SoundVolumeFixture fx;
  for (int bytes : {2, 3}) {
    SCOPED_TRACE(bytes);
    size_t const n = 777;
    std::string const le = Pattern(n, bytes);
    std::string be = le;
    // Swapping works in place on a copy. The little-endian original stays as the reference for
    // decoded values.
    MrExtent::SwapSamples(reinterpret_cast<unsigned char*>(be.data()), n, bytes);
    std::string const file = bytes == 2 ? "Vox.aiff" : "Bass.L";
    WriteFile(fx.Path(file.c_str()), be);
    // The attributes must be stored under the file's name before it is opened: the data fork is
    // bare samples and says nothing about their width or rate.
    fx.volume->stored[file] = {{"sample-size", std::to_string(bytes)},
                               {"sample-rate", "44100"},
                               {"channels", "1"},
                               {"record-time", "96000"}};
    SoundData* s = SoundDataCreator::ExistingSoundData(kVolume, file.c_str(), kSoundSD2);
    ASSERT_NE(s, nullptr);
    s->vIncRefCount();
    // A known audio extension is dropped from the name, but the .L of Bass.L is part of it and
    // stays.
    EXPECT_STREQ(s->SD_GetName(), bytes == 2 ? "Vox" : "Bass.L");
    EXPECT_EQ(s->GetSampleType(), bytes == 2 ? kSample16Bit : kSample24Bit);
    EXPECT_EQ(s->GetSoundDataLength(), static_cast<long long>(n));
    EXPECT_EQ(s->GetHeaderLength(), 0);
    EXPECT_EQ(s->GetOrigTime(), 96000);
    EXPECT_EQ(s->GetEndian(), 1);
    std::string raw(n * bytes, '\0');
    // Buffered reads return the bytes in file order, so they match the big-endian copy. Byte order
    // is resolved in the extents, whose values are compared with the little-endian original below.
    EXPECT_EQ(s->ReadSamplesBuffered(0, n, reinterpret_cast<unsigned char*>(raw.data())), n);
    EXPECT_TRUE(raw == be);
    MrExtentList list;
    s->SD_GetExtentList(0, n, &list, 0, 1);
    list.ReadSync(kReadIfDirty);
    for (unsigned long i = 0; i < n; ++i)
      ASSERT_EQ(list.FirstExtent()->GetSampleVal(i), SampleOf(le, i, bytes)) << i;
    s->vDecRefCount();
  }
}

TEST(SoundFileTest, TheRegistryKeepsOneSoundPerFileUntilItsLastRelease) {
  SoundVolumeFixture fx;
  // The explicit length of 12 is needed because the size field contains zero bytes that would end
  // the literal early. A size of 4 covers the word WAVE and no chunks.
  WriteFile(fx.Path("Take 1.wav"), std::string("RIFF\4\0\0\0WAVE", 12));
  ::testing::internal::CaptureStderr();
  SoundData* a = SoundDataCreator::ExistingSoundData(kVolume, "Take 1.wav", kSoundWAV);
  ASSERT_NE(a, nullptr);
  a->vIncRefCount();
  // Looking up a registered file returns the same object and takes no reference, whereas
  // ExistingSoundDataSafe adds one: the count is 2 after it and RemoveDataReference gives that one
  // back.
  EXPECT_EQ(SoundDataCreator::ExistingSoundData(kVolume, "Take 1.wav", kSoundWAV), a);
  // The table's key is the file name followed directly by the volume name.
  EXPECT_NE(SoundDataCreator::sSoundDataTable->Get("Take 1.wavTake Disk"), nullptr);
  EXPECT_EQ(a->GetSoundDataLength(), 0);  // no chunks: an empty sound with the defaults
  EXPECT_EQ(a->GetSampleType(), kSample24Bit);
  SoundDataRegion* region = reinterpret_cast<SoundDataRegion*>(1);
  EXPECT_EQ(SoundDataCreator::ExistingSoundDataSafe(kVolume, "Take 1.wav", kSoundWAV, &region), a);
  EXPECT_EQ(a->GetRefCount(), 2);
  a->RemoveDataReference(region);
  // The kind asked for plays no part in finding a registered sound.
  EXPECT_EQ(SoundDataCreator::ExistingSoundData(kVolume, "Take 1.wav", kSoundNative), a);
  a->vDecRefCount();
  EXPECT_EQ(SoundDataCreator::sSoundDataTable->Get("Take 1.wavTake Disk"), nullptr);

  WriteFile(fx.Path("empty.wav"), "");
  SoundData* empty = SoundDataCreator::ExistingSoundData(kVolume, "empty.wav", kSoundWAV);
  // A file of zero bytes still yields a sound; the trouble is reported on the error output,
  // checked below.
  ASSERT_NE(empty, nullptr);
  empty->vIncRefCount();
  empty->vDecRefCount();
  EXPECT_NE(
      ::testing::internal::GetCapturedStderr().find("ERROR: Bad WAV Header in file empty.wav"),
      std::string::npos);

  WriteFile(fx.Path("mem"), "abcd");
  // From here on each call must return null: an existing file opened as native, a missing file, an
  // unknown volume, a null volume and an unknown project.
  EXPECT_EQ(SoundDataCreator::ExistingSoundData(kVolume, "mem", kSoundNative), nullptr);
  EXPECT_EQ(SoundDataCreator::ExistingSoundData(kVolume, "missing.wav", kSoundWAV), nullptr);
  EXPECT_EQ(SoundDataCreator::ExistingSoundData("No Disk", "Take 1.wav", kSoundWAV), nullptr);
  EXPECT_EQ(SoundDataCreator::ExistingSoundData(nullptr, "Take 1.wav", kSoundWAV), nullptr);
  EXPECT_EQ(SoundDataCreator::NewUserSoundData(kFileTypeWAV_16, const_cast<char*>("No:Project"),
                                               kVolume, const_cast<char*>("x"), 0, 0),
            nullptr);
  SoundData* s16 = SoundDataCreator::NewSilenceSoundData(kSample8Bit);
  // Silence is shared by storage width: 8 and 16 bits get the same two-byte object, and 20 bits
  // uses three bytes.
  EXPECT_EQ(s16, SoundDataCreator::NewSilenceSoundData(kSample16Bit));
  EXPECT_EQ(s16->GetSampleSize(), 2u);
  EXPECT_EQ(SoundDataCreator::NewSilenceSoundData(kSample20Bit)->GetSampleSize(), 3u);
  s16->vIncRefCount();
  s16->vDecRefCount();  // the shared silence is never deleted
  EXPECT_EQ(s16->GetSoundDataFormat(), kSoundSilence);
  // Neither the failed opens nor the shared silences leave an entry in the table.
  EXPECT_EQ(SoundDataCreator::sSoundDataTable->Size(), 0);
}

// The header is parsed in a memory copy whose region is larger than the
// file: a file that ends before its chunks do must read as a file without
// them, not as whatever WAV was parsed in that memory before.
TEST(SoundFileTest, AWavWithoutChunksReadsTheDefaultsAfterAnotherWav) {
  SoundVolumeFixture fx;
  ASSERT_EQ(
      Shell("sox -q -n -r 44100 -b 16 -c 2 '" + fx.Path("short.wav") + "' synth 0.01 sine 440"),
      "");
  // Repeating gives the header memory several chances to be reused. Each round parses a 16-bit
  // stereo file and releases it first, so leftovers would show against the 24-bit mono defaults
  // expected of the bare file.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    SoundData* before = SoundDataCreator::ExistingSoundData(kVolume, "short.wav", kSoundWAV);
    ASSERT_NE(before, nullptr);
    before->vIncRefCount();
    ASSERT_EQ(before->GetSampleType(), kSample16Bit);
    before->vDecRefCount();
    std::string const name = "bare " + std::to_string(round) + ".wav";
    WriteFile(fx.Path(name.c_str()), std::string("RIFF\4\0\0\0WAVE", 12));
    SoundData* bare = SoundDataCreator::ExistingSoundData(kVolume, name.c_str(), kSoundWAV);
    ASSERT_NE(bare, nullptr);
    bare->vIncRefCount();
    EXPECT_EQ(bare->GetSampleType(), kSample24Bit);
    EXPECT_EQ(bare->GetNumChannels(), 1u);
    EXPECT_EQ(bare->GetSoundDataLength(), 0);
    EXPECT_EQ(bare->GetHeaderLength(), 0);
    bare->vDecRefCount();
  }
}

TEST(SoundFileTest, ExtentsWrapAroundTheSoundAndShortSoundsAreSilence) {
  SoundVolumeFixture fx;
  std::string const p = Pattern(100, 3);
  WriteFile(fx.Path("loop.raw"), p);
  WriteFile(fx.Path("tiny.raw"), p.substr(0, 15 * 3));
  // A raw file has no header, so its three-byte sample width comes from this stored attribute.
  fx.volume->stored["loop.raw"] = {{"sample-size", "3"}};
  fx.volume->stored["tiny.raw"] = {{"sample-size", "3"}};
  SoundData* loop = SoundDataCreator::ExistingSoundData(kVolume, "loop.raw", kSoundBigEndian);
  SoundData* tiny = SoundDataCreator::ExistingSoundData(kVolume, "tiny.raw", kSoundBigEndian);
  ASSERT_TRUE(loop && tiny);
  loop->vIncRefCount();
  tiny->vIncRefCount();
  EXPECT_EQ(loop->GetSoundDataLength(), 100);
  struct Case {
    SoundData* sound;
    // May lie past the end or before 0. Past the end it wraps: 250 in a sound of 100 starts at 50.
    // Before 0 it is silence, not an earlier lap: -30 gives 30 silent samples and then the sound
    // from 0.
    long long start;
    unsigned long count;
    std::vector<unsigned long> lengths;
    std::vector<bool> silent;
    long long firstSample;  // of the first sound extent
  } const cases[] = {
      // From 50 to the end, then on from 0: the second lap reads the
      // region the first made and makes one for what lies before it.
      {loop, 250, 120, {50, 50, 20}, {false, false, false}, 50},
      {loop, 90, 230, {10, 90, 10, 90, 10, 20}, std::vector<bool>(6, false), 90},
      {loop, -100, 40, {40}, {true}, -1},
      {loop, -30, 50, {30, 20}, {true, false}, 0},
      {tiny, 0, 64, {64}, {true}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
    MrExtentList list;
    c.sound->SD_GetExtentList(c.start, c.count, &list, 0, 1);
    list.ReadSync(kReadIfDirty);
    std::vector<unsigned long> lengths;
    std::vector<bool> silent;
    for (MrExtent* e = list.FirstExtent(); e; e = list.GetNextExtent(e)) {
      lengths.push_back(e->GetLength());
      silent.push_back(e->IsSilenceExtent());
    }
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(silent, c.silent);
    long long expect = c.firstSample;
    // A firstSample of -1 marks a case with no sound and skips this check.
    for (MrExtent* e = list.FirstExtent(); e && expect >= 0; e = list.GetNextExtent(e)) {
      if (e->IsSilenceExtent()) continue;
      // The expected position runs on across extents and wraps at 100. For the first case it goes
      // 50 to 99, 0 to 49, then 50 to 69.
      for (unsigned long i = 0; i < e->GetLength(); ++i, expect = (expect + 1) % 100)
        ASSERT_EQ(e->GetSampleVal(i), SampleOf(p, static_cast<size_t>(expect), 3));
    }
  }
  loop->vDecRefCount();
  tiny->vDecRefCount();

  // A file made again under a name still registered: each sound leaves with
  // its own entry.
  SoundData* first = SoundDataCreator::NewUserSoundData(kFileTypeWAV_16, kProject, kVolume,
                                                        const_cast<char*>("Again"), 0, 0);
  SoundData* second = SoundDataCreator::NewUserSoundData(kFileTypeWAV_16, kProject, kVolume,
                                                         const_cast<char*>("Again"), 0, 0);
  ASSERT_TRUE(first && second);
  first->vIncRefCount();
  second->vIncRefCount();
  EXPECT_EQ(SoundDataCreator::sSoundDataTable->Size(), 2);
  first->vDecRefCount();
  // The name must now find the second sound: releasing the first removes its own entry, not
  // whichever one shares the key.
  EXPECT_EQ(SoundDataCreator::ExistingSoundData(kVolume, "Again.wav", kSoundWAV), second);
  second->vDecRefCount();
  EXPECT_EQ(SoundDataCreator::sSoundDataTable->Size(), 0);
}

TEST(SoundFileTest, NameRulesOfEachKind) {
  // For WAV names the folders, leading dots and a final .wav or .bwf in either case go, but inner
  // dots stay. Sound Designer names keep a leading dot, so .aif is a whole name there. Native
  // names pass through unchanged.
  struct Case {
    SoundDataType kind;
    const char* in;
    const char* out;
  } const cases[] = {
      {kSoundWAV, "Take.2.WAV", "Take.2"},
      {kSoundWAV, "../x.bwf", "x"},
      {kSoundWAV, ".hidden.wav", "hidden"},
      {kSoundWAV, ".wav", "wav"},
      {kSoundWAV, "C:\\Audio\\Kick.BWF", "Kick"},
      {kSoundSD2, "Disk:Folder:Vox.aiff", "Vox"},
      {kSoundSD2, ".aif", ".aif"},
      {kSoundSD2, "Gtr.L.wav", "Gtr.L"},
      {kSoundNative, "../Raw.wav", "../Raw.wav"},
  };
  for (const Case& c : cases) {
    // FilterSoundName is given no buffer size, so the buffer must be large enough for the result.
    char out[300];
    SoundDataCreator::FilterSoundName(c.in, out, c.kind);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST(SoundFileTest, WritesStopAtTheLimitsAndReportThem) {
  SoundVolumeFixture fx;
  fx.volume->holes = true;
  fx.volume->SetSpaceAvailable(1LL << 40);  // the recorded free space of a volume with holes
  fx.volume->maxLength = 1LL << 40;
  SoundData* s = SoundDataCreator::NewUserSoundData(kFileTypeWAV_16, kProject, kVolume,
                                                    const_cast<char*>("Long"), 0, 0);
  ASSERT_NE(s, nullptr);
  s->vIncRefCount();
  int16_t two[2] = {1, 2};
  ::testing::internal::CaptureStderr();
  // Up to the last sample an event may reach, and no further (the volume
  // takes the far write without keeping it).
  fx.volume->discardWrites = true;
  // Positions count from 0, so one sample at 4,284,481,535 makes the length 4,284,481,536.
  EXPECT_EQ(s->WriteSamplesAt(4284481535LL, 1, two, 1), 1u);
  EXPECT_EQ(s->GetSoundDataLength(), 4284481536LL);
  // Two samples would end one past the limit. The write is refused whole, not cut to the one that
  // fits, and the length stays.
  EXPECT_EQ(s->WriteSamplesAt(4284481535LL, 2, two, 1), 0u);
  EXPECT_EQ(s->GetSoundDataLength(), 4284481536LL);
  // Empties the sound again so that the following appends start at 0.
  s->SetSoundDataLength(0);
  fx.volume->discardWrites = false;

  fx.volume->holes = false;
  fx.volume->maxLength = 2000;
  EXPECT_EQ(s->WriteSamples(2, two, 0), 2u);
  // 999 + 2 = 1,001 samples need 2,002 bytes against a limit of 2,000. The write returns 0, yet
  // the length moves to 2,000 / 2 = 1,000, so it is set back to 2 afterwards.
  EXPECT_EQ(s->WriteSamplesAt(999, 2, two, 0), 0u);  // 2,002 bytes
  EXPECT_EQ(s->GetSoundDataLength(), 1000);          // clipped to what the volume takes
  s->SetSoundDataLength(2);

  fx.volume->maxLength = 1LL << 40;
  // Two 16-bit samples need 4 bytes, one more than is free.
  fx.volume->available = 3;
  EXPECT_EQ(s->WriteSamples(2, two, 1), 0u);
  fx.volume->available = 1LL << 40;
  fx.volume->failWrites = true;
  EXPECT_EQ(s->WriteSamples(2, two, 0), 0u);
  // Neither the lack of space nor the failed write may move the length.
  EXPECT_EQ(s->GetSoundDataLength(), 2);
  // Overwriting inside the sound needs no space.
  fx.volume->failWrites = false;
  fx.volume->available = 0;
  // Positions 0 and 1 lie within the length of 2, so the write succeeds with no free space at all.
  EXPECT_EQ(s->WriteSamplesAt(0, 2, two, 0), 2u);
  std::string const out = ::testing::internal::GetCapturedStderr();
  for (const char* text : {"ERROR: Max Event Length Exceeded", "ERROR: Max File Length Exceeded",
                           "ERROR: Out of Disk Space for Backup", "ERROR: Write Error on Record"})
    EXPECT_NE(out.find(text), std::string::npos) << text;
  s->vDecRefCount();

  // Unnamed sounds take the next number of the one shared counter.
  auto* wavSet = new mxDataSet(const_cast<char*>("a.wav"), kVolume, 1, 1);
  auto* sd2Set = new mxDataSet(const_cast<char*>("b.sd2"), kVolume, 1, 1);
  auto* wav = new WAVSoundData(wavSet, kSample16Bit, kSoundWAV);
  auto* sd2 = new SD2SoundData(sd2Set, kSample24Bit, kSoundSD2);
  // Each WriteHeader on an unnamed sound draws a number, even on a sound that drew one before.
  // With the counter at 7, wav takes 8, sd2 takes 9, and wav's second call replaces its name with
  // number 10.
  int const next = gSoundNameCounter + 1;
  wav->WriteHeader(kProject);
  sd2->WriteHeader(kProject);
  wav->WriteHeader(kProject);
  EXPECT_STREQ(wav->GetSoundData()->GetAttributeValue("Name"),
               ("RozSound" + std::to_string(next + 2)).c_str());
  EXPECT_STREQ(sd2->GetSoundData()->GetAttributeValue("Name"),
               ("Roz_Sound_" + std::to_string(next + 1)).c_str());
  // This kind has no header in the file: its length is 0, and WriteHeader leaves its type
  // information in the volume's attributes instead.
  EXPECT_EQ(fx.volume->stored["b.sd2"]["finder-info"], "Sd2fSd2a");
  EXPECT_EQ(sd2->GetHeaderLength(), 0);
  delete wav;
  delete sd2;
}

}  // namespace

}  // namespace sound_file_test
