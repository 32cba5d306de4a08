// The standard volume over a host folder of the machine root: data sets are
// the folder's files (written by the library, read back by libsndfile),
// names stay inside the volume, time stamps reach the file's modification
// time, sound files and files are listed by the folder walk, and OpenTL
// projects are created, written and found anywhere below the volume, and
// saved and deleted through the volume's project operations.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/VolumeFixture.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/OsTime.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/volumes/tests/DataSetFile.h"
#include "file/ra2424/volumes/tests/SongsFolder.h"
#include "tests/support/Bytes.h"

namespace standard_volume_test {
namespace {

using testsupport::ReadAll;

class StandardVolumeTest : public voltest::SongsFolderTest<VolumeManager> {
 protected:
  std::string Host(const std::string& rel) const { return folder + "/" + rel; }
  static void Put(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(StandardVolumeTest, DataSetsAreTheFolderFilesAndStayInside) {
  EXPECT_EQ(volume->GetDefaultEDLFormat(), 7);
  EXPECT_TRUE(volume->SupportsEDLFormat(7));
  EXPECT_FALSE(volume->SupportsEDLFormat(3));
  EXPECT_GT(volume->GetTotalSpace(), 0);
  EXPECT_EQ(volume->GenerateFSFileName("a/b.tl"), folder + "/a/b.tl");
  EXPECT_EQ(volume->GenerateFSFileName(""), folder + "/");
  EXPECT_EQ(volume->GenerateFSFileName("/Audio/x.wav"), folder + "/Audio/x.wav");
  EXPECT_EQ(volume->GenerateFSFileName("./cache/x"), root + "/cache/x");
  // Names from foreign project files never lead out of the volume.
  for (const char* outside : {"../x", "a/../../x", "./../x", "Audio/../../../etc/passwd"})
    EXPECT_EQ(volume->GenerateFSFileName(outside), "") << outside;
  Put(root + "/volumes/Other/secret", "keep");
  EXPECT_FALSE(volume->vDataSetExists(const_cast<char*>("../Other/secret")));
  EXPECT_FALSE(volume->vDeleteDataSet(const_cast<char*>("../Other/secret")));
  EXPECT_EQ(ReadAll(root + "/volumes/Other/secret"), "keep");

  // Written through the data-set layer, the bytes are the host file's.
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 31 + 7);
  char name[] = "Take.raw";
  char stamp[16];
  OsTime::UnixToStamp(stamp, 1600000000);
  {
    auto* ds = new mxDataSet(name, volume, 1, 1);
    ASSERT_NE(ds->GetDataSetHandle(), nullptr);
    EXPECT_EQ(ds->vDataSetWrite(0, 2, 2500, bytes.data(), false), 2500u);
    EXPECT_EQ(ds->vDataSetWrite(10, 1, 0, bytes.data(), false), 0u);
    ds->SetTimeStampString(stamp);
    ds->vDataSetCommitWrites();
    delete ds;
  }
  EXPECT_EQ(ReadAll(Host("Take.raw")), bytes);
  struct stat st;
  ASSERT_EQ(stat(Host("Take.raw").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, OsTime::StampToUnix(stamp));
  {
    auto* ds = new mxDataSet(name, volume, 1, 0);
    ASSERT_NE(ds->GetDataSetHandle(), nullptr);
    EXPECT_EQ(ds->GetDataSetSize(), 5000);
    EXPECT_STREQ(ds->GetAttributeValue("Name"), "Take.raw");
    char back[16] = "";
    ds->GetTimeStampString(back);
    EXPECT_STREQ(back, stamp);
    std::string tail(100, '\0');
    EXPECT_EQ(ds->vDataSetRead(4900, 1, 200, tail.data()), 100u);
    EXPECT_EQ(tail, bytes.substr(4900));
    ds->vDataSetTruncate(1000);
    EXPECT_EQ(ds->GetDataSetSize(), 1000);
    delete ds;
  }
  EXPECT_EQ(ReadAll(Host("Take.raw")), bytes.substr(0, 1000));
  EXPECT_TRUE(volume->vDataSetExists(name));
  EXPECT_TRUE(volume->vDeleteDataSet(name));
  EXPECT_FALSE(volume->vDataSetExists(name));

  datasettest::ExpectWriteProtectRefuses(volume, name);
  EXPECT_FALSE(std::filesystem::exists(Host("Take.raw")));

  char leaf[300];
  std::string const longLeaf(300, 'x');
  StandardVolume::GetLeafName(leaf, ("a/" + longLeaf).c_str());
  EXPECT_EQ(std::string(leaf), std::string(254, 'x'));
}

TEST_F(StandardVolumeTest, SoundFilesAndFilesAreListedByTheWalk) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  std::filesystem::create_directories(Host("Audio/Deep"));
  for (const char* f : {"Audio/Take1.WAV", "Audio/Deep/Take2.wav"}) {
    SNDFILE* s = sf_open(Host(f).c_str(), SFM_WRITE, &info);
    ASSERT_NE(s, nullptr);
    std::vector<int> v(480, 1 << 20);
    sf_write_int(s, v.data(), 480);
    sf_close(s);
  }
  Put(Host("Audio/notes.txt"), "text");
  std::filesystem::create_symlink(Host("Audio"), Host("Link"));
  std::set<std::string> ids, names;
  SoundFileList* sounds = volume->GetSoundFileList();
  for (TwHashTableIterator it(sounds); it.Current(); it.Advance()) {
    auto* s = static_cast<SoundFileInfo*>(it.Current());
    ids.insert(s->GetSoundId());
    names.insert(s->GetDataSetName());
  }
  delete sounds;
  EXPECT_EQ(ids, (std::set<std::string>{"Take1", "Take2"}));
  EXPECT_EQ(names, (std::set<std::string>{"Audio/Take1.WAV", "Audio/Deep/Take2.wav"}));
  FileList* files = volume->GetFileListInRootDir(const_cast<char*>("Audio"));
  std::set<std::string> all;
  for (DataSetInfo* d = files->Head(); d; d = files->GetNext(d)) all.insert(d->GetDataSetName());
  delete files;
  EXPECT_EQ(all,
            (std::set<std::string>{"Audio/Take1.WAV", "Audio/Deep/Take2.wav", "Audio/notes.txt"}));
  // Read as sounds through the volume.
  SoundData* s =
      SoundDataCreator::ExistingSoundData(volume->GetVolumeName(), "Audio/Take1.WAV", kSoundWAV);
  ASSERT_NE(s, nullptr);
  s->vIncRefCount();
  EXPECT_EQ(s->GetSampleSize(), 3u);
  EXPECT_EQ(s->GetSoundDataLength(), 480);
  EXPECT_STREQ(s->GetSoundData()->GetAttributeValue("sample-rate"), "48000");
  s->vDecRefCount();
}

TEST_F(StandardVolumeTest, OpenTLProjectsAreCreatedWrittenAndFound) {
  mxProject* made = volume->CreateProject(7, "Song.TL");
  ASSERT_NE(made, nullptr);
  for (const char* f : {"TL Projects/Song/Audio Files", "TL Projects/Song/Track Files"})
    EXPECT_TRUE(std::filesystem::is_directory(Host(f))) << f;
  EXPECT_STREQ(made->GetFirstFileSpec()->GetDataSetName(), "TL Projects/Song/Song.TL");
  std::string const key = std::string(volume->GetVolumeName()) + ":TL Projects/Song/Song.TL";
  EXPECT_STREQ(made->GetProjectId(), key.c_str());

  // Kick under its own name; Snare only in the project's "Track Files"; Gone
  // nowhere.
  TL_TrackList tracks;
  struct T {
    const char* name;
    uint16_t slot, orig;
    const char* ref;
    const char* file;
  } const ts[] = {
      {"Kick", 6, 3, "Tracks/Kick.tlt", "Tracks/Kick.tlt"},
      {"Snare", 169, 3, "Elsewhere/Snare.tlt", "TL Projects/Song/Track Files/Snare.tlt"},
      {"Gone", 2, 0, "Gone.tlt", nullptr}};
  for (const T& t : ts) {
    if (t.file) Put(Host(t.file), "TKNM(\"x\")#");
    auto* e = new TL_TrackInfo;
    e->SetTrackName(t.name);
    e->SetTrackNum(t.slot);
    e->SetTrackOrigNum(t.orig);
    auto* ref = new TL_FileRef;
    ref->SetVolumeName(volume->GetVolumeName());
    ref->SetDataSetName(t.ref);
    e->SetFileRef(ref);
    tracks.Put(e);
  }
  made->SetDisplayName("Song Title");
  TLEventListWriter::WriteTLProjectFile(made, &tracks);
  delete made;
  EXPECT_NE(ReadAll(Host("TL Projects/Song/Song.TL")).find("PJNM(\"Song Title\")"),
            std::string::npos);
  // Another project deeper down, without tracks, and a link that is not walked.
  Put(Host("a/b/Empty.tl"), "PJNM(\"Empty\")TKLS{}#");
  std::filesystem::create_symlink(Host("TL Projects"), Host("Again"));

  TrackQueryList list;
  volume->FillQueryList(7, &list);
  mxProject* song = manager->FindProject(key.c_str());
  ASSERT_NE(song, nullptr);
  EXPECT_STREQ(song->GetDisplayName(), "Song Title");
  EXPECT_EQ(song->GetNumTracks(), 2u);
  EXPECT_NE(manager->FindProject((std::string(volume->GetVolumeName()) + ":a/b/Empty.tl").c_str()),
            nullptr);
  EXPECT_EQ(manager->GetNumProjects(), 2);
  std::vector<std::string> got;
  for (TrackQueryInfo* q = list.Head(); q; q = list.GetNext(q)) {
    std::string const sort = q->GetSortString();
    got.push_back(std::string(q->GetTrackId()) + "|" + q->GetDataSetName() + "|" +
                  sort.substr(sort.rfind('\x03') + 1));
    EXPECT_EQ(sort.rfind("Song Title [", 0), 0u) << sort;
  }
  EXPECT_EQ(got, (std::vector<std::string>{"7|Tracks/Kick.tlt|A 07",
                                           "170|TL Projects/Song/Track Files/Snare.tlt|Z 03-170"}));
  // A second scan (the browse tree rebuilt) lists the tracks again, but
  // registers no project twice nor counts a track twice.
  TrackQueryList again;
  volume->FillQueryList(7, &again);
  EXPECT_EQ(manager->GetNumProjects(), 2);
  EXPECT_EQ(again.Size(), 2);
  EXPECT_EQ(song->GetNumTracks(), 2u);
}

// A project of another edit-list format than OpenTL.
struct OtherFormatProject : mxProject {
  using mxProject::mxProject;
  int GetEDLFormat() override { return 3; }
};

TEST_F(StandardVolumeTest, TheVolumesProjectSavesAndDeletesGoThroughTheOpenTLWriter) {
  // A project on the volume with one track, as a scan finds it.
  {
    mxProject* made = volume->CreateProject(7, "Live.TL");
    ASSERT_NE(made, nullptr);
    Put(Host("Tracks/Kick.tlt"), "TKNM(\"Kick\")#");
    TL_TrackList tracks;
    auto* e = new TL_TrackInfo;
    e->SetTrackName("Kick");
    e->SetTrackNum(0);
    auto* ref = new TL_FileRef;
    ref->SetVolumeName(volume->GetVolumeName());
    ref->SetDataSetName("Tracks/Kick.tlt");
    e->SetFileRef(ref);
    tracks.Put(e);
    made->SetDisplayName("Live");
    ASSERT_TRUE(TLEventListWriter::WriteTLProjectFile(made, &tracks));
    delete made;
  }
  std::string const file = "TL Projects/Live/Live.TL";
  std::string const id = std::string(volume->GetVolumeName()) + ":" + file;
  TrackQueryList list;
  volume->FillQueryList(7, &list);
  while (TrackQueryInfo* q = list.GetHead()) delete q;
  mxProject* live = manager->FindProject(id.c_str());
  ASSERT_NE(live, nullptr);
  ASSERT_EQ(live->GetNumTracks(), 1u);
  FileSpec* spec = live->GetFirstFileSpec();
  ASSERT_TRUE(spec->OnDisk());
  std::string const saved = ReadAll(Host(file));

  // Not saved: clean, write-protected, another format, no tracks.
  EXPECT_EQ(volume->UpdateProject(live, spec), 0);
  live->SetDisplayName("Live at Noon");
  live->SetDirty(1);
  volume->SetWriteProtect(1);
  EXPECT_EQ(volume->UpdateProject(live, spec), 0);
  volume->SetWriteProtect(0);
  EXPECT_EQ(volume->UpdateProject(nullptr, spec), 0);
  std::string const otherFile = "Other.tl";
  OtherFormatProject other("x:Other", "Other",
                           new FileSpec(volume->GetVolumeName(), otherFile.c_str(), nullptr, 0));
  other.IncNumTracks();
  other.SetDirty(1);
  EXPECT_EQ(volume->UpdateProject(&other, other.GetFirstFileSpec()), 0);
  mxProject* empty = volume->CreateProject(7, "Empty.TL");
  empty->SetDirty(1);
  EXPECT_EQ(volume->UpdateProject(empty, empty->GetFirstFileSpec()), 0);
  EXPECT_EQ(ReadAll(Host(file)), saved);
  EXPECT_FALSE(std::filesystem::exists(Host(otherFile)));
  EXPECT_FALSE(std::filesystem::exists(Host("TL Projects/Empty/Empty.TL")));
  EXPECT_TRUE(live->IsDirty());

  // Saved: the file rewritten with the new title and the track it listed.
  EXPECT_EQ(volume->UpdateProject(live, spec), 1);
  EXPECT_FALSE(live->IsDirty());
  std::string const now = ReadAll(Host(file));
  EXPECT_NE(now.find("PJNM(\"Live at Noon\")"), std::string::npos) << now;
  EXPECT_NE(now.find("Tracks/Kick.tlt"), std::string::npos) << now;

  // A project file that cannot be written (its folder is gone) is no save:
  // the project stays changed and its spec off the disk.
  empty->IncNumTracks();
  std::filesystem::remove_all(Host("TL Projects/Empty"));
  EXPECT_EQ(volume->UpdateProject(empty, empty->GetFirstFileSpec()), 0);
  EXPECT_TRUE(empty->IsDirty());
  EXPECT_FALSE(empty->GetFirstFileSpec()->OnDisk());
  delete empty;

  // Deletes: an unknown project, and one with no spec on this volume, do
  // nothing; a file held open stays with its spec's mark; then it goes.
  EXPECT_EQ(volume->DeleteProject(7, const_cast<char*>("nowhere:x.tl")), 0);
  auto* away = new TLOnStdVolProject("Away:Far.tl", "Far.tl",
                                     new FileSpec("Away", file.c_str(), nullptr, 1));
  ASSERT_TRUE(manager->AddProject(away));
  EXPECT_EQ(volume->DeleteProject(7, const_cast<char*>("Away:Far.tl")), 0);
  EXPECT_TRUE(away->GetFirstFileSpec()->OnDisk());
  {
    mxDataSet held(const_cast<char*>(file.c_str()), volume, 0, 0);
    ASSERT_NE(held.GetDataSetHandle(), nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(volume->DeleteProject(7, const_cast<char*>(id.c_str())), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Trying to delete opened file\n");
    EXPECT_TRUE(spec->OnDisk());
    EXPECT_EQ(ReadAll(Host(file)), now);
  }
  EXPECT_EQ(volume->DeleteProject(7, const_cast<char*>(id.c_str())), 1);
  EXPECT_FALSE(spec->OnDisk());
  EXPECT_FALSE(std::filesystem::exists(Host(file)));
  EXPECT_TRUE(std::filesystem::exists(Host("Tracks/Kick.tlt")));  // tracks are not the project's
  // Gone already: the spec is handled, nothing else is touched.
  EXPECT_EQ(volume->DeleteProject(7, const_cast<char*>(id.c_str())), 1);
}

}  // namespace

}  // namespace standard_volume_test
