// RA2424 project building from a folder of converted Broadcast-WAV files on
// the image: the new project takes its name and audio settings from them,
// and each file becomes a native audio file of AUDIO, by its directory
// entry alone, placed on its track at its time reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/AudioFileEngine.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_ra2424_test {
namespace {

using projecttest::kBias;

constexpr char kFolder[] = "TEMP/TL Projects/SONG_TAPE/Audio Files";

// Low byte first, as RIFF stores its numbers: 0x1234 goes in as 34 12. Bits above the sixteenth
// are dropped, which Put32 relies on for neither half, since it passes each one already cut to 16
// bits.
void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, unsigned long v) {
  Put16(s, static_cast<unsigned>(v & 0xFFFF));
  Put16(s, static_cast<unsigned>(v >> 16));
}

// A mono Broadcast-WAV file as the track library writes one: "fmt ",
// "bext" with its time reference, then the samples.
std::string Bwav(int rate, int bits, uint64_t timeReference, int frames) {
  // 602 bytes is the fixed part of a "bext" chunk, with no coding history after it. The sample
  // bytes are not zero, so they differ from blank space. No pad byte is written after a chunk, so
  // frames * bits / 8 has to stay even: 64 frames of 24 bits give 192 bytes.
  std::string fmt, bext(602, '\0'), data(static_cast<size_t>(frames * bits / 8), '\x11');
  // The first 1 is the PCM format tag, the second the channel count.
  Put16(fmt, 1);
  Put16(fmt, 1);
  Put32(fmt, static_cast<unsigned long>(rate));
  Put32(fmt, static_cast<unsigned long>(rate * bits / 8));
  Put16(fmt, static_cast<unsigned>(bits / 8));
  Put16(fmt, static_cast<unsigned>(bits));
  std::string t;
  Put32(t, static_cast<unsigned long>(timeReference & 0xFFFFFFFFu));
  Put32(t, static_cast<unsigned long>(timeReference >> 32));
  // The time reference follows 256 + 32 + 32 + 10 + 8 = 338 bytes of text fields, low half first.
  // Replacing eight bytes with eight keeps the chunk at 602.
  bext.replace(338, 8, t);
  std::string body = "WAVE";
  for (auto const& [id, chunk] :
       std::vector<std::pair<std::string, std::string>>{{"fmt ", fmt}, {"bext", bext}}) {
    body += id;
    Put32(body, chunk.size());
    body += chunk;
  }
  body += "data";
  Put32(body, data.size());
  body += data;
  std::string file = "RIFF";
  // The RIFF size counts "WAVE" and the chunks, but not the tag and the size field themselves.
  Put32(file, body.size());
  return file + body;
}

class RA2424Engine : public projecttest::FileEngine {
 public:
  // Hands out new files on the one volume under test, through the base engine's disk 0; a request
  // for another volume gets null.
  AudioFile* GetNewVolumeFile(int v, FileID* id, int, unsigned long, int, int,
                              SampleNumber) override {
    return v == volumeID ? NewVolumeFile(0, id) : nullptr;
  }
  int volumeID = -1;
};

class ProjectRA2424 : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    ra = SwapEngine<RA2424Engine>();
    ra->volumeID = static_cast<int>(kId);
    files = ra;
    std::string at;
    // The path grows by one folder per pass ("TEMP", then "TEMP/TL Projects"), because each parent
    // must exist before mmd can make its child.
    for (std::string part : {"TEMP", "TL Projects", "SONG_TAPE", "Audio Files"}) {
      at += (at.empty() ? "" : "/") + part;
      ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::" + at}).Succeeded());
    }
    // mmd changes the image from outside the program, so the image is mounted after it, and the
    // engine is given the volume of that mount.
    Mount(image);
    ra->volume = Volume();
    path = std::string(1, FileSystem::VolumeToLetter(static_cast<int>(kId))) + ":" + kFolder;
  }
  // The files copied into the folder by mcopy, in this order; each one is
  // checked by soxi first, so that the fixture is a real WAV file.
  void Files(std::vector<std::pair<std::string, std::string>> const& named) {
    for (auto const& [name, bytes] : named) {
      std::string const host = temp + "/" + name;
      MakeHostFile(host, bytes);
      // Files without a RIFF tag are damaged on purpose, and soxi would reject them.
      if (bytes.compare(0, 4, "RIFF") == 0) {
        platform::RunResult const soxi = Tool("/usr/bin/soxi", {host});
        ASSERT_TRUE(soxi.Succeeded()) << name << soxi.output << soxi.errors;
      }
      platform::RunResult const copy =
          Tool("/usr/bin/mcopy", {"-i", image, host, std::string("::") + kFolder + "/" + name});
      ASSERT_TRUE(copy.Succeeded()) << name << copy.output << copy.errors;
    }
    Mount(image);
    ra->volume = Volume();
  }
  int Made(char const* name = "SONG") {
    return controller->DoMakeRA2424Project(path.c_str(), name, nullptr);
  }
  // Track t as "start:file:length " (the file in hex).
  std::string Track(int t) {
    return TrackWith(t, [](Region const& r) {
      char text[64];
      // Taking off kBias makes the start comparable with a file's time reference.
      std::snprintf(text, sizeof text, "%lld:%08lx:%lld ", r.StartSample().Sample() - kBias,
                    static_cast<unsigned long>(r.File()), r.Length().Sample());
      return std::string(text);
    });
  }
  // A 24-bit file's whole size in samples, header included (no header
  // cluster on this volume).
  static long long Samples(std::string const& bytes) {
    // The headers from Bwav take 654 bytes, or 218 samples, so the division leaves no remainder:
    // 64 frames give 846 bytes, or 282 samples.
    return static_cast<long long>(bytes.size()) / 3;
  }
  // The file's clusters as mshowfat lists them.
  std::string Clusters(std::string const& file) {
    platform::RunResult const r = Tool("/usr/bin/mshowfat", {"-i", image, "::" + file});
    // Cutting at the first '<' drops the file name, so the lists of one file under two paths can
    // be compared.
    size_t const at = r.output.find('<');
    return r.Succeeded() && at != std::string::npos ? r.output.substr(at) : "<none>";
  }
  RA2424Engine* ra = nullptr;
  std::string path;
};

TEST_F(ProjectRA2424, ANewProjectTakesTheNameAndTheFormatOfTheFirstFile) {
  Files({{"T01_Kick.wav", Bwav(44100, 24, 0, 64)}});
  ASSERT_EQ(Made(), 0) << log->Text();
  int const n = controller->Prefs()->CurProject();
  Project const* entry = controller->System()->Projects()->GetProject(n);
  EXPECT_TRUE(entry->IsDefined());
  EXPECT_EQ(std::string(entry->Name()).substr(0, 4), "SONG");
  EXPECT_EQ(controller->Song()->SampleRate(), 44100);
  EXPECT_EQ(controller->Song()->AudioFormat(), 2);
  EXPECT_TRUE(log->Has("Making project "));
  EXPECT_NE(Extract("PROJECTS/PROJ0" + std::to_string(n) + ".BIN"), "<none>");

  // The same name again: version 2.
  ASSERT_EQ(Made(), 0) << log->Text();
  int const second = controller->Prefs()->CurProject();
  EXPECT_NE(second, n);
  EXPECT_EQ(controller->System()->Projects()->GetProject(second)->Version(), 2);
  EXPECT_NE(std::string(controller->System()->Projects()->GetProject(second)->Name()).find("V-2"),
            std::string::npos);
}

TEST_F(ProjectRA2424, SixteenBitFilesGiveFormat0AndAnEmptyFolderTheDefaults) {
  long const rate = controller->Song()->SampleRate();
  ASSERT_EQ(Made(), 0) << log->Text();
  EXPECT_EQ(controller->Song()->SampleRate(), rate);
  Files({{"T02_Bass.wav", Bwav(48000, 16, 0, 64)}});
  // Format 2 is set beforehand so that the 0 expected below has to come from the 16-bit file and
  // not from the song's earlier state.
  controller->Song()->AudioFormat(2);
  ASSERT_EQ(Made(), 0) << log->Text();
  EXPECT_EQ(controller->Song()->AudioFormat(), 0);
}

TEST_F(ProjectRA2424, APathOnNoVolumeOrADamagedFirstFileIsRefused) {
  EXPECT_EQ(controller->DoMakeRA2424Project("Q:TEMP/x", "SONG", nullptr), 16);
  EXPECT_TRUE(log->Has("No volume for Q:TEMP/x"));
  EXPECT_EQ(controller->DoInjectRA2424AudioFiles("Q:TEMP/x", nullptr), 16);

  // 40 bytes end just after the "bext" tag, before its size: 12 of RIFF header, 24 of "fmt "
  // chunk, 4 of tag.
  std::string truncated = Bwav(48000, 24, 0, 64).substr(0, 40);
  std::string notPcm = Bwav(48000, 24, 0, 64);
  // Byte 20 is the low byte of the format tag, after the 12-byte RIFF header and the 8-byte chunk
  // header.
  notPcm[20] = 3;  // float
  struct Case {
    char const* name;
    std::string bytes;
    int status;
  };
  for (Case const& c : {Case{"A.wav", std::string(200, 'x'), 54}, Case{"B.wav", truncated, 18},
                        Case{"C.wav", notPcm, 57}}) {
    // The folder is emptied for each case so that its damaged file is the first one found. Files()
    // is not used, since it expects soxi to accept whatever starts with RIFF.
    ASSERT_TRUE(Tool("/usr/bin/mdeltree", {"-i", image, std::string("::") + kFolder}).Succeeded());
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, std::string("::") + kFolder}).Succeeded());
    MakeHostFile(temp + "/" + c.name, c.bytes);
    ASSERT_TRUE(Tool("/usr/bin/mcopy",
                     {"-i", image, temp + "/" + c.name, std::string("::") + kFolder + "/" + c.name})
                    .Succeeded());
    Mount(image);
    ra->volume = Volume();
    log->Clear();
    EXPECT_EQ(Made(), c.status) << c.name << log->Text();
    EXPECT_TRUE(log->Has("Error " + std::to_string(c.status) + ": ")) << c.name;
  }
}

// T24 lands on index 23, and Guitar, which has no number, wraps to index 0. Kick asks for track 1,
// which Guitar now holds, and lands on index 1; Snare follows on index 2.
TEST_F(ProjectRA2424, FilesMoveIntoAudioAndTakeTheirTracksWrappingAfter24) {
  std::string const vox = Bwav(48000, 24, 48000, 96);
  std::string const guitar = Bwav(48000, 24, 0, 64);
  std::string const kick = Bwav(48000, 24, 0x1000, 32);
  std::string const snare = Bwav(48000, 24, 0x2000, 32);
  Files({{"T24_Vox.wav", vox},
         {"Guitar.wav", guitar},
         {"T01_Kick.wav", kick},
         {"T01_Snare.wav", snare}});
  std::string const voxClusters = Clusters(std::string(kFolder) + "/T24_Vox.wav");
  std::string const snareClusters = Clusters(std::string(kFolder) + "/T01_Snare.wav");
  ASSERT_NE(voxClusters, "<none>");
  ASSERT_EQ(Made(), 0) << log->Text();
  ASSERT_EQ(controller->DoInjectRA2424AudioFiles(path.c_str(), nullptr), 0) << log->Text();

  // File numbers run from 0x100 in the order the files were copied. Vox has 654 + 288 = 942 bytes,
  // so its region is 314 samples long.
  EXPECT_EQ(Track(23), "48000:00000100:" + std::to_string(Samples(vox)) + " ");
  EXPECT_EQ(Track(0), "0:00000101:" + std::to_string(Samples(guitar)) + " ");
  EXPECT_EQ(Track(1), "4096:00000102:" + std::to_string(Samples(kick)) + " ");
  EXPECT_EQ(Track(2), "8192:00000103:" + std::to_string(Samples(snare)) + " ");
  EXPECT_STREQ(controller->Song()->TrackName(23), "Vox");
  EXPECT_STREQ(controller->Song()->TrackName(0), "Guitar");
  EXPECT_STREQ(controller->Song()->TrackName(1), "Kick");
  EXPECT_STREQ(controller->Song()->TrackName(2), "Snare");
  EXPECT_TRUE(log->Has("Moved T24_Vox.wav to  AUDIO/00000100.SND"));
  // The log counts tracks from 1, so its track 3 is index 2 here.
  EXPECT_TRUE(log->Has("Track 3 is 00000103.SND AKA T01_Snare.wav"));

  // The folder is empty, the audio is the same bytes and nothing was copied.
  EXPECT_TRUE(Names(kFolder).empty());
  EXPECT_EQ(Extract("AUDIO/00000100.SND"), vox);
  EXPECT_EQ(Extract("AUDIO/00000103.SND"), snare);
  // Equal cluster lists show that the data stayed in place and just the directory entry moved.
  EXPECT_EQ(Clusters("AUDIO/00000100.SND"), voxClusters);
  EXPECT_EQ(Clusters("AUDIO/00000103.SND"), snareClusters);
  platform::RunResult const fsck = Fsck();
  EXPECT_TRUE(fsck.Succeeded()) << fsck.output;

  // The project was saved with its regions.
  int const n = controller->Prefs()->CurProject();
  std::string const kept = Track(23) + Track(0);
  // Loading from disk replaces the song in memory, so the regions compared next are the saved
  // ones.
  ASSERT_EQ(controller->LoadProject(n, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(Track(23) + Track(0), kept);
}

TEST_F(ProjectRA2424, A25thFileIsSkippedButKeptInAudio) {
  std::vector<std::pair<std::string, std::string>> named;
  for (int i = 1; i <= 25; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "T%02d_X.wav", i <= 24 ? i : 5);
    named.emplace_back(name, Bwav(48000, 24, 0, 16));
  }
  // The loop named the last file T05_X.wav, like the fifth, and two files in one folder cannot
  // share a name. The new name still asks for track 5.
  named.back().first = "T05_Late.wav";
  Files(named);
  ASSERT_EQ(Made(), 0) << log->Text();
  ASSERT_EQ(controller->DoInjectRA2424AudioFiles(path.c_str(), nullptr), 0) << log->Text();
  // The 25th file gets number 0x100 + 24 = 0x118. It is moved before its track is found taken,
  // which is why AUDIO holds it although no track plays it.
  EXPECT_TRUE(log->Has("Track 5 is taken:  skipping 00000118.SND AKA T05_Late.wav")) << log->Text();
  for (int t = 0; t < 24; t++) EXPECT_NE(Track(t), "") << t;
  EXPECT_EQ(Track(4).find("00000118"), std::string::npos);
  EXPECT_EQ(Names("AUDIO").count("00000118.SND"), 1u);
}

TEST_F(ProjectRA2424, ADamagedFileStopsTheInjectionAndKeepsWhatCameBefore) {
  std::string const kick = Bwav(48000, 24, 0, 32);
  // The good file comes first, because making the project reads the first file and would fail on
  // the bad one.
  Files({{"T01_Kick.wav", kick}, {"T02_Bad.wav", std::string(100, 'x')}});
  ASSERT_EQ(Made(), 0) << log->Text();
  EXPECT_EQ(controller->DoInjectRA2424AudioFiles(path.c_str(), nullptr), 54);
  EXPECT_EQ(Track(0), "0:00000100:" + std::to_string(Samples(kick)) + " ");
  EXPECT_EQ(Track(1), "");
  // The bad file stays in the folder, while Kick has already left it.
  EXPECT_EQ(Names(kFolder), (std::set<std::string>{"T02_Bad.wav"}));
  int const n = controller->Prefs()->CurProject();
  // The reload shows that Kick's region was saved even though the injection returned an error.
  ASSERT_EQ(controller->LoadProject(n, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(Track(0), "0:00000100:" + std::to_string(Samples(kick)) + " ");
}

}  // namespace

}  // namespace project_ra2424_test
