// Flattening on a FAT image (made by mkfs.vfat, read back by mtools and
// checked by fsck.fat): each track's regions become one file per run of
// abutting regions, or one per track with the gaps and the front filled
// with silence; the files hold what the track played, sample for sample,
// and the image's chains stay whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "control/inc/ControllerLink.h"
#include "control/project/tests/RegionsText.h"
#include "iface/Archiver.h"
#include "tests/support/AudioFileEngine.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "tests/support/CaptureDevice.h"

namespace project_flatten_files_test {
namespace {

using projecttest::kBias;

class ProjectFlattenFiles : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    EmptyCurrent("F");
    start = kBias + 10 * spc;
  }
  static uint16_t Counter(long long at) { return static_cast<uint16_t>((at * 7 + 3) & 0xFFFF); }
  // A file whose samples are the counter of the time-line positions from
  // `from` (unbiased) on.
  void MakeCounterFile(unsigned long id, int clusters, long long from) {
    std::unique_ptr<AudioFile> f;
    ASSERT_NO_FATAL_FAILURE(CreateAudioFile(id, &f));
    std::string data(bytes, '\0');
    for (int c = 0; c < clusters; c++) {
      for (long long k = 0; k < spc; k++) {
        uint16_t const v = Counter(from + c * spc + k);
        data[2 * k] = static_cast<char>(v & 0xFF);
        data[2 * k + 1] = static_cast<char>(v >> 8);
      }
      ASSERT_NO_FATAL_FAILURE(AppendCluster(f.get(), data));
    }
    f.reset();
    ASSERT_EQ(Volume()->Update(1), 0);
  }
  // A recorded region: a file of its own whose counter follows its place.
  void Recorded(int track, unsigned long id, long long at, int clusters) {
    MakeCounterFile(id, clusters, at - kBias);
    Song* s = controller->Song();
    if (s->RegionList(track) == nullptr) s->RegionList(track, new RegionList(10));
    s->RegionList(track)->AddTail(
        new Region(SampleNumber(at), FileID(id), SampleNumber(0), SampleNumber(clusters * spc)), 1);
  }
  std::string HostFile(std::string const& inImage) {
    EXPECT_EQ(Volume()->Update(1), 0);
    std::string const host = temp + "/copied";
    ::unlink(host.c_str());
    platform::RunResult const r = Tool("/usr/bin/mcopy", {"-o", "-i", image, "::" + inImage, host});
    EXPECT_TRUE(r.Succeeded()) << inImage << r.errors;
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // What a list plays, by biased time-line position, from the image.
  std::map<long long, uint16_t> Played(RegionList const* list) {
    std::map<long long, uint16_t> out;
    for (RegionList::Position p = list->GetHeadPosition(); p != nullptr;) {
      Region const* r = list->GetNext(p);
      std::string const data = HostFile("AUDIO/" + Name(r->File().ID()));
      for (long long i = 0; i < r->Length().Sample(); i++) {
        size_t const at = static_cast<size_t>((r->FileOffset().Sample() + i) * 2);
        if (at + 2 > data.size()) {
          ADD_FAILURE() << "past the end of " << Name(r->File().ID());
          return out;
        }
        out[r->StartSample().Sample() + i] = static_cast<uint16_t>(
            static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8);
      }
    }
    return out;
  }
  std::string Regions(int track) {
    return projecttest::RegionsText(controller->Song()->RegionList(track), start, spc, true);
  }
  // fsck.fat finds no lost, cross-linked or broken chains.
  void ExpectWholeImage() {
    ASSERT_EQ(Volume()->Update(1), 0);
    platform::RunResult const r = Tool("/usr/sbin/fsck.fat", {"-n", image});
    EXPECT_TRUE(r.Succeeded()) << r.output << r.errors;
    EXPECT_EQ(r.output.find("lost"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("cross-linked"), std::string::npos) << r.output;
  }
  int Flatten(int front, int gaps) {
    controller->FlattenFillFront(front);
    controller->FlattenFillGaps(gaps);
    EXPECT_EQ(controller->SaveProject(7, 1, 0), 0);
    return controller->DoFlattenProjectFiles(7, nullptr, 0);
  }
  bool InAudio(unsigned long id) { return Names("AUDIO").count(Name(id)) != 0; }

  long long start = 0;
};

// Three regions: the second abuts the first, the third follows a gap of two
// whole clusters. A fourth region on track 1 starts four clusters earlier.
class FlattenCase : public ProjectFlattenFiles {
 protected:
  void SetUp() override {
    ProjectFlattenFiles::SetUp();
    Recorded(0, 0x71, start, 3);
    Recorded(0, 0x72, start + 3 * spc, 2);
    Recorded(0, 0x73, start + 7 * spc, 2);
    Recorded(1, 0x74, start - 4 * spc, 1);
    before = Played(controller->Song()->RegionList(0));
  }
  // Track 0 now plays that many clusters: what it played before, and
  // silence where it played nothing.
  void ExpectBeforeOrSilence(int clusters) {
    std::map<long long, uint16_t> const after = Played(controller->Song()->RegionList(0));
    ASSERT_EQ(after.size(), static_cast<size_t>(clusters * spc));
    for (auto const& [at, value] : after) {
      auto const was = before.find(at);
      ASSERT_EQ(value, was != before.end() ? was->second : 0)
          << "at cluster " << (at - start) / spc;
    }
  }
  std::map<long long, uint16_t> before;
};

TEST_F(FlattenCase, WithoutFillingEachRunOfAbuttingRegionsBecomesOneFile) {
  ASSERT_EQ(Flatten(0, 0), 0) << log->Text();
  EXPECT_EQ(Regions(0), "0:113:0:5 7:115:0:2 ");
  EXPECT_EQ(Regions(1), "-4:116:0:1 ");
  // The abutting region's file is gone; what the track plays is unchanged.
  EXPECT_FALSE(InAudio(0x72));
  EXPECT_TRUE(InAudio(0x73));
  EXPECT_EQ(Played(controller->Song()->RegionList(0)), before);
  EXPECT_EQ(HostFile("AUDIO/" + Name(0x71)).size(), 5 * bytes);
  ExpectWholeImage();
  // The flattened project is saved: a fresh load reads the new lists.
  ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(Regions(0), "0:113:0:5 7:115:0:2 ");
}

TEST_F(FlattenCase, FillingGapsMakesOneFileWithZeroedSilence) {
  ASSERT_EQ(Flatten(0, 1), 0) << log->Text();
  EXPECT_EQ(Regions(0), "0:113:0:9 ");
  EXPECT_FALSE(InAudio(0x72));
  EXPECT_FALSE(InAudio(0x73));
  EXPECT_NE(log->Text().find("Deleting fileID"), std::string::npos);
  ExpectBeforeOrSilence(9);
  ExpectWholeImage();
}

TEST_F(FlattenCase, FillingAllStartsEveryTrackAtTheEarliestRegion) {
  ASSERT_EQ(Flatten(1, 1), 0) << log->Text();
  EXPECT_EQ(Regions(0), "-4:113:0:13 ");
  EXPECT_EQ(Regions(1), "-4:116:0:1 ");
  ExpectBeforeOrSilence(13);
  ExpectWholeImage();
}

TEST_F(ProjectFlattenFiles, GapFillingCountsWhatItTakes) {
  Recorded(0, 0x71, start, 2);
  Recorded(0, 0x72, start + 5 * spc, 1);
  controller->FlattenFillGaps(1);
  long long need = 0;
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  ASSERT_EQ(controller->DoFlattenFilesRequiredSpace(7, &need), 0);
  EXPECT_EQ(need, 3 * static_cast<long long>(bytes));
  ASSERT_EQ(Flatten(0, 1), 0) << log->Text();
  EXPECT_EQ(Regions(0), "0:113:0:6 ");
  ExpectWholeImage();
}

TEST_F(ProjectFlattenFiles, AProjectThatDoesNotLoadIsLeftAlone) {
  Recorded(0, 0x71, start, 2);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  std::string const chain = HostFile("AUDIO/" + Name(0x71));
  controller->FlattenFillGaps(1);
  EXPECT_NE(controller->DoFlattenProjectFiles(9, nullptr, 0), 0);
  EXPECT_EQ(HostFile("AUDIO/" + Name(0x71)), chain);
  EXPECT_EQ(Tool("/usr/bin/mdir", {"-b", "-i", image, "::"}).output.find("USER"),
            std::string::npos);
}

// Files may not pass 0x7FFE8000 bytes. Clusters of 128 MB (as far as the
// regions count) make the limit 14 clusters: a run of 33 splits into files of
// 14, 14 and 5 clusters that follow each other on the track.
class SplitEngine : public projecttest::FileEngine {
 public:
  AudioFile* GetNewVolumeFile(int, FileID* id, int, unsigned long, int, int,
                              SampleNumber) override {
    return NewVolumeFile(0, id);
  }
};

TEST_F(ProjectFlattenFiles, LongFilesSplitIntoPiecesOfTheLimit) {
  auto* split = new SplitEngine;
  split->volume = files->volume;
  split->next = 0x200;
  ReplaceEngine(split);
  files = split;
  MakeCounterFile(0x71, 30, 0);
  MakeCounterFile(0x72, 3, 30 * spc);
  std::vector<unsigned long> const whole = [&] {
    std::vector<unsigned long> c = Chain(0x71), d = Chain(0x72);
    c.insert(c.end(), d.begin(), d.end());
    return c;
  }();
  ASSERT_EQ(whole.size(), 33u);

  FileSystem::BytesPerCluster(0x8000000);
  long long const big = static_cast<long long>(FileSystem::SamplesPerCluster(2));
  Song* s = controller->Song();
  if (s->RegionList(0) == nullptr) s->RegionList(0, new RegionList(10));
  s->RegionList(0)->DestroyAll();
  s->RegionList(0)->AddTail(
      new Region(SampleNumber(start), FileID(0x71), SampleNumber(0), SampleNumber(30 * big)), 1);
  s->RegionList(0)->AddTail(new Region(SampleNumber(start + 30 * big), FileID(0x72),
                                       SampleNumber(0), SampleNumber(3 * big)),
                            1);
  ASSERT_EQ(Flatten(0, 0), 0) << log->Text();
  FileSystem::BytesPerCluster(static_cast<int>(bytes));
  EXPECT_NE(log->Text().find("Count 33 Number of split files 3"), std::string::npos) << log->Text();

  struct Piece {
    unsigned long id;
    long long at, clusters;
  };
  std::vector<Piece> pieces;
  RegionList const* l = controller->Song()->RegionList(0);
  for (RegionList::Position p = l->GetHeadPosition(); p != nullptr;) {
    Region const* r = l->GetNext(p);
    EXPECT_EQ(r->FileOffset().Sample(), 0);
    pieces.push_back(
        {r->File().ID(), (r->StartSample().Sample() - start) / big, r->Length().Sample() / big});
  }
  ASSERT_EQ(pieces.size(), 3u);
  std::vector<unsigned long> joined;
  for (size_t i = 0; i < pieces.size(); i++) {
    EXPECT_EQ(pieces[i].at, 14 * static_cast<long long>(i));
    EXPECT_EQ(pieces[i].clusters, i < 2 ? 14 : 5);
    std::vector<unsigned long> const c = Chain(pieces[i].id);
    EXPECT_EQ(static_cast<long long>(c.size()), pieces[i].clusters) << i;
    joined.insert(joined.end(), c.begin(), c.end());
  }
  // The pieces hold the run's clusters in order, none twice, none lost.
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(pieces[0].id, 0x71u);
  EXPECT_FALSE(InAudio(0x72));
}

// A linked slave that cannot flatten: it says so once asked.
class RefusingSlaves : public ControllerLink {
 public:
  void CanSlavesFlatten(int, int, int) override { refused = 1; }
  int SlaveCannotFlattenFlag() const override { return refused; }
  void SlaveCannotFlattenFlag(int flag) override { refused = flag; }
  int refused = 0;
};

TEST_F(ProjectFlattenFiles, CanFlattenAnswersWhyNot) {
  struct Answer {
    int ok;
    std::string one, two;
    int blocking;
  };
  auto ask = [&](int project) {
    char one[17] = {}, two[17] = {};
    int blocking = -1;
    int const ok = controller->CanFlattenProject(project, one, two, &blocking);
    return Answer{ok, one, two, blocking};
  };
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  Answer a = ask(9);
  EXPECT_EQ(a.ok, 0);
  EXPECT_EQ(a.one, " CAN'T FLATTEN  ");
  EXPECT_EQ(a.two, "CAN'T LOAD PROJ ");
  EXPECT_EQ(a.blocking, 0);
  EXPECT_EQ(ask(7).two, "    NO AUDIO    ");
  Recorded(0, 0x71, start, 2);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  EXPECT_EQ(ask(7).ok, 1);
  // Edits block a project kept at the records-only fill ratio, not one at 100.
  controller->Song()->RegionList(0)->ContainsEdits(1);
  controller->Song()->FileFlattenMungeRatio(85);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  a = ask(7);
  EXPECT_EQ(a.ok, 0);
  EXPECT_EQ(a.one, " CAN'T FLATTEN  ");
  EXPECT_EQ(a.two, " CONTAINS EDITS ");
  EXPECT_EQ(a.blocking, 1);
  controller->Song()->FileFlattenMungeRatio(100);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  EXPECT_EQ(ask(7).ok, 1);
  controller->Song()->RegionList(0)->ContainsEdits(0);
  controller->Song()->FileFlattenMungeRatio(85);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  // The disk set-up: this plain volume is no native Broadcast-WAV disk.
  EXPECT_EQ(ask(0).ok, 0);
  // A refusing slave overrides what this unit would answer.
  RefusingSlaves slaves;
  ControllerLink::Install(&slaves);
  a = ask(7);
  ControllerLink::Install(nullptr);
  EXPECT_EQ(a.ok, 0);
  EXPECT_EQ(a.two, "   ON SLAVES    ");
  EXPECT_EQ(a.blocking, 1);
  EXPECT_EQ(slaves.refused, 0);
}

// With the template option the loaded template names the files.
TEST_F(ProjectFlattenFiles, TemplateNamesTheFiles) {
  Archiver archiver;
  FileNameTemplate names;
  names.FieldSeparator("_");
  char fixed[] = "TAKE";
  char extension[] = "WAV";
  names.AddComponent(4, 3);
  names.AddComponent(9, 4, fixed);
  names.AddComponent(8, 5);
  names.AddComponent(0, 4);
  names.Extension(9, 3, extension);
  archiver.CustomFileName(&names);
  ASSERT_EQ(controller->DoNameProject(7, "Big: Song", nullptr, nullptr), 0);
  controller->Prefs()->FileNameOption(1);
  char name[Archiver::kNameBytes] = {};
  archiver.DeviseFileName(name, 7, controller->Song(), 2, SampleNumber(start), 4, false);
  EXPECT_STREQ(name, "T03_TAKE_Big_0005.WAV");
  // Without the option the preset format stands.
  controller->Prefs()->FileNameOption(0);
  controller->Prefs()->FileNameFormat(0);
  archiver.DeviseFileName(name, 7, controller->Song(), 2, SampleNumber(start), 4, false);
  EXPECT_STREQ(name, "T03-0005.WAV");
  archiver.CustomFileName(nullptr);
}

// The separator joins only pieces that are there: an empty first piece
// leaves no separator in front, and an unknown extension type is named so.
TEST_F(ProjectFlattenFiles, TemplateSeparatorsFollowOnlyPiecesAlreadyInTheName) {
  testsupport::CaptureDevice* log = testsupport::NewCaptureDevice();
  RTXDebug::DebugDevice(log);
  Archiver archiver;
  FileNameTemplate names;
  names.FieldSeparator("-");
  char empty[] = "";
  char fixed[] = "MIX";
  names.AddComponent(9, 4, empty);
  names.AddComponent(9, 4, fixed);
  names.AddComponent(3, 2);
  names.Extension(42, 3, fixed);
  archiver.CustomFileName(&names);
  controller->Prefs()->FileNameOption(1);
  char name[Archiver::kNameBytes] = {};
  archiver.DeviseFileName(name, 7, controller->Song(), 2, SampleNumber(start), 0, false);
  EXPECT_STREQ(name, "MIX-03");
  EXPECT_TRUE(log->Has("ignoring unknown file name extension type 42")) << log->Text();
  archiver.CustomFileName(nullptr);
  RTXDebug::DebugDevice(nullptr);
}

// A disk without room for the silence refuses before it changes anything.
TEST_F(ProjectFlattenFiles, AFullDiskIsRefusedAndTheProjectStaysWhole) {
  Recorded(0, 0x71, start, 2);
  Recorded(0, 0x72, start + 202 * spc, 1);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  // Room for the project's saves, not for the 200 clusters of silence.
  long long const free = Volume()->FreeBytes();
  ASSERT_EQ(Volume()->ReserveFile("\\FILLER.BIN", free - 60 * static_cast<long long>(bytes)), 0)
      << log->Text();
  std::string const a = HostFile("AUDIO/" + Name(0x71)), b = HostFile("AUDIO/" + Name(0x72));
  EXPECT_EQ(Flatten(0, 1), 33) << log->Text();
  ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(Regions(0), "0:113:0:2 202:114:0:1 ");
  EXPECT_EQ(HostFile("AUDIO/" + Name(0x71)), a);
  EXPECT_EQ(HostFile("AUDIO/" + Name(0x72)), b);
  EXPECT_EQ(Tool("/usr/bin/mdir", {"-b", "-i", image, "::"}).output.find("USER"),
            std::string::npos);
  ExpectWholeImage();
}

}  // namespace

}  // namespace project_flatten_files_test
