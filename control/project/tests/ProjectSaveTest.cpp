// The record files on a real FAT volume: what a save leaves in the folders
// (listed and read back by mtools), which file a load takes, and what
// survives a save stopped at any step or a disk that fills during a save.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ErrorCodes.h"
#include "file/filelib/records/BinaryFileStream.h"
#include "file/filelib/records/TextFileStream.h"
#include "tests/support/ProjectFixture.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "file/filelib/records/FileBuffer.h"
#include "model/FileMap.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/System.h"
#include "tests/support/SongFixture.h"

namespace project_save_test {

namespace {

using projecttest::ProjectTest;
using Set = std::set<std::string>;

using projecttest::MakeSong;
using projecttest::Signature;

class ProjectSave : public ProjectTest {};

TEST_F(ProjectSave, EachSaveLeavesOneFormMainAndRecovery) {
  Current("SEVEN");
  controller->System()->Projects()->GetProject(7)->Name("SEVEN");
  ASSERT_EQ(controller->SaveProject(7, 1, 1), 0) << log->Text();
  ASSERT_EQ(controller->SaveSystem(1), 0);
  ASSERT_EQ(controller->SavePrefs(1), 0);
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ07.TXT", "SYSTEM.TXT"}));
  EXPECT_EQ(Names("RECOVERY"), (Set{"PROJ07.TXT", "SYSTEM.TXT"}));
  EXPECT_EQ(Names("BACKUP"), (Set{"PROJ07.TXT"}));  // text saves only
  std::string const text = Extract("PROJECTS/PROJ07.TXT");
  EXPECT_NE(text.find("VersionNumber=00000123"), std::string::npos);  // 291
  EXPECT_NE(text.find("SEVEN"), std::string::npos);
  EXPECT_NE(Extract("PROJECTS/SYSTEM.TXT").find("VersionNumber=00000127"), std::string::npos);
  EXPECT_NE(Extract("PREFS.TXT").find("VersionNumber=00000125"), std::string::npos);

  // Binary saves take the place of the text files.
  controller->DoDirtyState(0x07);
  ASSERT_EQ(controller->DoSaveState(0), 0) << log->Text();
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ07.BIN", "SYSTEM.BIN"}));
  EXPECT_EQ(Names("RECOVERY"), (Set{"PROJ07.BIN", "SYSTEM.BIN"}));
  EXPECT_EQ(Names("/").count("PREFS.TMP"), 0u);
  EXPECT_EQ(controller->DirtyMask(), 0u);
  EXPECT_EQ(Loaded(), Expected("SEVEN"));
}

TEST_F(ProjectSave, TwentyFourTrackFormAndThreeDigitNumbers) {
  Current("WIDE");
  ASSERT_EQ(controller->SaveProject(7, 1, 1 | kProjectFormat24), 0) << log->Text();
  EXPECT_NE(Extract("PROJECTS/PROJ07.TXT").find("VersionNumber=00000114"), std::string::npos);
  controller->Prefs()->CurProject(123);
  ASSERT_EQ(controller->SaveProject(123, 1, 0), 0);
  EXPECT_EQ(Names("PROJECTS").count("PROJ123.BIN"), 1u);
  EXPECT_EQ(Loaded(123), Expected("WIDE"));
}

TEST_F(ProjectSave, NothingIsSavedBeforeAProjectWasLoaded) {
  controller->Prefs()->CurProject(5);
  controller->DoDirtyState(0x07);
  EXPECT_EQ(controller->DoSaveState(1), 0);
  EXPECT_TRUE(
      log->Has("SaveState( dirtyMask=07H ) aborted since no song was ever loaded for PROJ05"));
  EXPECT_EQ(controller->DirtyMask(), 0x06u);
  EXPECT_EQ(Names("PROJECTS"), Set{});
}

// The binary form first, then the text form, then the recovery copy; every
// file read is whole.
TEST_F(ProjectSave, LoadTakesBinaryThenTextThenRecovery) {
  Current("RECOVERY");
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  ASSERT_EQ(Volume()->RemoveFile(M_BinPath), 0);  // the recovery copy alone
  EXPECT_EQ(Loaded(), Expected("RECOVERY"));

  MakeSong(controller->Song(), "TEXT");
  ASSERT_EQ(M_SaveSong(controller->Song(), Volume(), "\\PROJECTS\\PROJ07.TXT", 24, 0, 1, 99), 0);
  EXPECT_EQ(Loaded(), Expected("TEXT"));

  MakeSong(controller->Song(), "BINARY");
  ASSERT_EQ(M_SaveProject(7, controller->Song(), Volume(), 0, "\\PROJECTS\\PROJ07.TMP",
                          "\\PROJECTS\\PROJ07.XXX", "\\PROJECTS\\PROJ07.BIN", 24, 0),
            0);
  ASSERT_EQ(M_SaveSong(controller->Song(), Volume(), "\\PROJECTS\\PROJ07.TXT", 24, 0, 1, 99), 0);
  MakeSong(controller->Song(), "TEXT");
  ASSERT_EQ(M_SaveSong(controller->Song(), Volume(), "\\PROJECTS\\PROJ07.TXT", 24, 0, 1, 99), 0);
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ07.BIN", "PROJ07.TXT"}));
  EXPECT_EQ(Loaded(), Expected("BINARY"));
}

// Files of older versions load; a system of another machine is refused and
// the one in memory stays.
TEST_F(ProjectSave, OlderVersionsAreRead) {
  Song old(SampleNumber(0), 0, nullptr);
  songtest::Fill(&old);
  for (int v : {280, 285, 288, 290}) {
    SCOPED_TRACE(v);
    BinaryFileStream out(Volume(), "\\PROJECTS\\PROJ07.BIN", static_cast<unsigned long>(v), 1);
    ASSERT_EQ(out.Open(), 0);
    ASSERT_EQ(songtest::WriteOldSong(&out, v, old), 0);
    ASSERT_EQ(out.Close(), 0);
    ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 1, 0), 0) << log->Text();
    EXPECT_STREQ(controller->Song()->Name(), old.Name());
    for (int t : {0, 3, 23})
      EXPECT_EQ(controller->Song()->RegionList(t)->GetCount(), old.RegionList(t)->GetCount());
  }

  // A text system of version 275: its project list is converted, not checked.
  Project* entry = controller->System()->Projects()->GetProject(30);
  entry->Name("OLDTEXT");
  entry->Timestamp();
  {
    TextFileStream out(Volume(), "\\PROJECTS\\SYSTEM.TXT", 275, 1);
    ASSERT_EQ(out.Open(), 0);
    ASSERT_EQ(controller->System()->Export(&out), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  controller->ConvertMask(0);
  ASSERT_EQ(controller->LoadSystem(), 0);
  EXPECT_EQ(controller->ConvertMask(), 0x05);
  EXPECT_STREQ(controller->System()->Projects()->GetProject(30)->Name(), "OLDTEXT");
  EXPECT_FALSE(log->Has("Empty Proj=30"));

  {
    BinaryFileStream out(Volume(), "\\PROJECTS\\SYSTEM.BIN", 288, 1);
    ASSERT_EQ(out.Open(), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  EXPECT_EQ(controller->LoadSystem(), ERR_WRONG_OP_SYSTEM);
  EXPECT_TRUE(log->Has("WRONG OP SYS: Not a MORVU 24 System (try MORVU II 2.06 or earlier)"));
  EXPECT_FALSE(log->Has("LoadSystem: Attempting recovery"));
  EXPECT_STREQ(controller->System()->Projects()->GetProject(30)->Name(), "OLDTEXT");
}

// A load through a restore map: regions without a mapping go, are marked by
// points and counted, and the mapped project is saved at once.
TEST_F(ProjectSave, LoadThroughAMapMarksWhatIsLostAndSavesAtOnce) {
  Current("MAPPED");
  ASSERT_EQ(controller->SaveProject(7, 1, 1), 0);
  unsigned long const salt = static_cast<unsigned long>('M') << 12;
  FileMap map(1);
  for (int t = 0; t < 24; t++)
    if (t != 5) map.Add(salt + 64 * t, 0x00100000u + t);
  ASSERT_EQ(controller->LoadProject(7, 1, &map, 1, 0), 0) << log->Text();
  EXPECT_TRUE(log->Has("0: PROJ07 loaded with 0001H mapping errors"));
  Song* song = controller->Song();
  EXPECT_TRUE(song->RegionList(5) == nullptr || song->RegionList(5)->IsEmpty());
  EXPECT_EQ(static_cast<unsigned long>(song->RegionList(3)->GetHead()->File()), 0x00100003u);
  ASSERT_EQ(song->NumPoints(), 1);
  EXPECT_STREQ(song->SortedPoint(0)->Name(), "LostTrk6");
  EXPECT_EQ(song->SortedPoint(0)->SongOffset().Sample(), projecttest::kBias + 5000);
  EXPECT_EQ(controller->System()->Projects()->GetProject(7)->ErrorCount(), 1);
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ07.BIN"}));
}

// Damaged main files: the recovery copy is read and the damaged file stays
// as it was; a file of another machine's version is refused without it.
TEST_F(ProjectSave, DamagedProjectFileFallsBackAndIsKept) {
  Current("GOOD");
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  std::string const whole = Extract("PROJECTS/PROJ07.BIN");
  struct Case {
    char const* what;
    std::string bytes;
  } const cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"garbage", std::string(whole.size(), '\x5A')},
      // A crash's clusters given to the file, never written: version 0.
      {"zeros", std::string(whole.size(), '\0')},
      {"empty", ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    WriteVolumeFile("\\PROJECTS\\PROJ07.BIN", c.bytes);
    log->Clear();
    EXPECT_EQ(Loaded(), Expected("GOOD"));
    EXPECT_TRUE(log->Has("LoadProject(7): Attempting recovery")) << log->Text();
    // Nothing dirty: the quiet-period save writes nothing over it.
    EXPECT_EQ(controller->DoSaveState(0), 0);
    EXPECT_EQ(Extract("PROJECTS/PROJ07.BIN"), c.bytes);
  }

  // Another machine's binary version: refused, the recovery copy unread.
  std::string other = whole;
  other[0] = static_cast<char>(0x10);  // version 272
  other[1] = 0x01;
  WriteVolumeFile("\\PROJECTS\\PROJ07.BIN", other);
  log->Clear();
  EXPECT_EQ(controller->LoadProject(7, 1, nullptr, 1, 0), ERR_WRONG_OP_SYSTEM);
  EXPECT_TRUE(log->Has("WRONG OP SYS: Not a MORVU 24 Project (try MORVU II 2.06 or earlier)"));
  EXPECT_FALSE(log->Has("Attempting recovery"));
  Song const empty(SampleNumber(0), 0, nullptr);
  EXPECT_EQ(Signature(*controller->Song()), Signature(empty));
  // The empty song is not saved over the file it could not read.
  EXPECT_EQ(controller->ProjectLoadedFlag(), 0);
  controller->DoDirtyState(0x01);
  EXPECT_EQ(controller->DoSaveState(0), 0);
  EXPECT_EQ(Extract("PROJECTS/PROJ07.BIN"), other);
}

// A file cut short is not taken while a whole copy exists; without one it
// loads with what it holds, as old files that end early always have.
TEST_F(ProjectSave, FileCutShortGivesWayToAWholeCopy) {
  Project* entry = controller->System()->Projects()->GetProject(4);
  entry->Name("KEPT");
  entry->Timestamp();
  ASSERT_EQ(controller->SaveSystem(0), 0);
  std::string const system = Extract("PROJECTS/SYSTEM.BIN");
  std::string const cut = system.substr(0, system.size() - 40);
  WriteVolumeFile("\\PROJECTS\\SYSTEM.BIN", cut);
  controller->System()->Projects()->GetProject(4)->Name("CHANGED");
  ASSERT_EQ(controller->LoadSystem(), 0);
  EXPECT_STREQ(controller->System()->Projects()->GetProject(4)->Name(), "KEPT");
  EXPECT_TRUE(log->Has("3:\\PROJECTS\\SYSTEM.BIN ends early")) << log->Text();
  EXPECT_TRUE(log->Has("LoadSystem: Attempting recovery [End of file]"));
  EXPECT_EQ(Extract("PROJECTS/SYSTEM.BIN"), cut);

  Current("HALF");
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  std::string const project = Extract("PROJECTS/PROJ07.BIN");
  WriteVolumeFile("\\PROJECTS\\PROJ07.BIN", project.substr(0, project.size() / 2));
  EXPECT_EQ(Loaded(), Expected("HALF"));
  ASSERT_EQ(Volume()->RemoveFile("\\RECOVERY\\PROJ07.BIN"), 0);
  log->Clear();
  std::string const half = Loaded();
  EXPECT_TRUE(log->Has("LoadProject(7): loading what \\PROJECTS\\PROJ07.BIN holds"));
  EXPECT_NE(half, Expected("HALF"));
  EXPECT_EQ(half.substr(0, 5), "HALF|");  // the name and the first tracks
}

// Both copies of the system record cut short, or preferences that do not
// read: the disk stays usable with defaults, the damage is kept for the
// user to be told, and until then nothing is saved over the files.
TEST_F(ProjectSave, DamagedRecordsGiveDefaultsAndKeepTheirFilesUntilTold) {
  controller->System()->Projects()->GetProject(4)->Name("KEPT");
  controller->System()->Projects()->GetProject(4)->Timestamp();
  ASSERT_EQ(controller->SaveSystem(0), 0);
  std::string const system = Extract("PROJECTS/SYSTEM.BIN");
  std::string const cut = system.substr(0, system.size() / 2);
  WriteVolumeFile("\\PROJECTS\\SYSTEM.BIN", cut);
  WriteVolumeFile("\\RECOVERY\\SYSTEM.BIN", cut);
  ASSERT_EQ(controller->SystemDamage(), 0);
  ASSERT_EQ(controller->LoadSystem(), 0);
  EXPECT_EQ(controller->SystemDamage(), 1);
  EXPECT_FALSE(controller->System()->Projects()->GetProject(4)->IsDefined());
  EXPECT_TRUE(log->Has("System record damaged and its copy too")) << log->Text();
  EXPECT_EQ(controller->SaveSystem(0), 0);
  EXPECT_EQ(Extract("PROJECTS/SYSTEM.BIN"), cut);
  EXPECT_EQ(Extract("RECOVERY/SYSTEM.BIN"), cut);

  // Preferences that do not read are the same: defaults, the file kept.
  ASSERT_EQ(controller->SavePrefs(1), 0);
  std::string junk;
  for (int i = 0; i < 600; ++i) junk += static_cast<char>((i * 73 + 11) & 0xFF);
  WriteVolumeFile("\\PREFS.TXT", junk);
  controller->Prefs()->SaveStateDelay(9);
  EXPECT_EQ(controller->LoadPrefs(), 0);
  EXPECT_EQ(controller->PrefsDamage(), 1);
  EXPECT_NE(controller->Prefs()->SaveStateDelay(), 9);
  EXPECT_EQ(controller->SavePrefs(1), 0);
  EXPECT_EQ(Extract("PREFS.TXT"), junk);
}

// Going to a project whose files are all damaged gives the load's status,
// returns to the project before, and leaves the damaged files alone.
TEST_F(ProjectSave, GoingToADamagedProjectReturnsAndKeepsItsFiles) {
  Current("FIRST");
  controller->System()->Projects()->GetProject(7)->Timestamp();
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  MakeSong(controller->Song(), "SECOND");
  ASSERT_EQ(controller->SaveProject(9, 1, 0), 0);
  std::string const junk(300, '\x33');
  WriteVolumeFile("\\PROJECTS\\PROJ09.BIN", junk);
  WriteVolumeFile("\\RECOVERY\\PROJ09.BIN", junk);
  MakeSong(controller->Song(), "FIRST");

  int const status = controller->DoGotoProject(9, nullptr);
  EXPECT_NE(status, 0);
  EXPECT_NE(status, ERR_FILE_NOT_FOUND);
  EXPECT_EQ(controller->Prefs()->CurProject(), 7);
  EXPECT_EQ(Signature(*controller->Song()), Expected("FIRST"));
  EXPECT_EQ(Extract("PROJECTS/PROJ09.BIN"), junk);
  EXPECT_EQ(Extract("RECOVERY/PROJ09.BIN"), junk);
}

// ---- a save stopped between any two of its steps ----

// The child run of the test finds the image of its parent here.
char const* const kKillDir = "MORVU_PROJECT_KILL_DIR";

int stepsLeft = 0;
void StopAtStep(char const*, char const*) {
  if (--stepsLeft == 0) std::raise(SIGKILL);
}

// The parameter is the step after which the save is killed: project main
// and recovery, system main and recovery, preferences, 4 steps each.
class SaveKilled : public ProjectSave, public ::testing::WithParamInterface<int> {};

TEST_P(SaveKilled, LeavesOldOrNewWhole) {
  int const k = GetParam();
  if (std::getenv(kKillDir) == nullptr) setenv(kKillDir, temp.c_str(), 1);
  std::string const shared = std::string(std::getenv(kKillDir)) + "/kill.img";

  // The old state, in text form: the binary save removes it.
  Current("OLD");
  controller->System()->Projects()->GetProject(12)->Name("OLDSYS");
  controller->Prefs()->SaveStateDelay(3);
  controller->DoDirtyState(0x07);
  ASSERT_EQ(controller->DoSaveAll(1), 0) << log->Text();
  std::filesystem::copy_file(image, shared, std::filesystem::copy_options::overwrite_existing);
  Mount(shared);
  MakeSong(controller->Song(), "NEW");
  controller->System()->Projects()->GetProject(12)->Name("NEWSYS");
  controller->Prefs()->SaveStateDelay(9);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test afresh and is killed before its fixture could
  // remove its machine root: it makes that root inside this one's.
  char const* const tmp = std::getenv("TMPDIR");
  std::string const oldTmp = tmp != nullptr ? tmp : "";
  setenv("TMPDIR", temp.c_str(), 1);
  EXPECT_EXIT(
      {
        stepsLeft = k;
        M_SaveStepHook = &StopAtStep;
        controller->DoDirtyState(0x07);
        controller->DoSaveState(0);
        ::_exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  if (tmp != nullptr)
    setenv("TMPDIR", oldTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");

  Mount(shared);
  ASSERT_EQ(controller->LoadSystem(), 0) << log->Text();
  std::string const system = controller->System()->Projects()->GetProject(12)->Name();
  EXPECT_TRUE(system == "OLDSYS" || system == "NEWSYS") << system;
  EXPECT_EQ(controller->LoadPrefs(), 0);
  int const delay = controller->Prefs()->SaveStateDelay();
  EXPECT_TRUE(delay == 3 || delay == 9) << delay;
  std::string const song = Loaded();
  EXPECT_TRUE(song == Expected("OLD") || song == Expected("NEW")) << song;
  // A record is new once its main file is renamed (steps 4 and 12); the
  // preferences, which have no copy, once their whole scratch file is the
  // only one left (step 19).
  EXPECT_EQ(song == Expected("NEW"), k >= 4);
  EXPECT_EQ(system == "NEWSYS", k >= 12);
  EXPECT_EQ(delay == 9, k >= 19);
}

INSTANTIATE_TEST_SUITE_P(EachStep, SaveKilled, ::testing::Range(1, 21));

// ---- a disk that fills during a save ----

// Fills the volume until fewer than this many bytes are free.
void Fill(FileVolume* v, long long keep) {
  FileBuffer* buffer = nullptr;
  ASSERT_EQ(v->FileOpen(&buffer, "\\FILLER.BIN", 1, false, false), 0);
  std::string const chunk(1024, 'F');
  for (;;) {
    long long const free = v->FreeBytes();
    if (free >= 0 && free < keep) break;
    int written = 0;
    if (buffer->Write(chunk.data(), static_cast<int>(chunk.size()), &written) != 0) break;
  }
  ASSERT_EQ(v->FileClose(buffer), 0);
}

TEST_F(ProjectSave, DiskFullDuringEachSaveKeepsTheLastGoodCopy) {
  Current("SMALL");
  controller->System()->Projects()->GetProject(7)->Name("LASTGOOD");
  controller->System()->Projects()->GetProject(7)->Timestamp();
  controller->Prefs()->SaveStateDelay(3);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  ASSERT_EQ(controller->SaveSystem(1), 0);
  ASSERT_EQ(controller->SavePrefs(1), 0);
  std::string const prefs = Extract("PREFS.TXT");
  Fill(Volume(), 2048);

  // Each new record is larger than the room left.
  MakeSong(controller->Song(), "LARGE", 40);
  EXPECT_NE(controller->SaveProject(7, 1, 0), 0);
  for (int n = 1; n <= 999; n++) controller->System()->Projects()->GetProject(n)->Name("FILLING");
  EXPECT_NE(controller->SaveSystem(1), 0);
  controller->Prefs()->SaveStateDelay(9);
  EXPECT_NE(controller->SavePrefs(1), 0);
  // No half-written file is left behind.
  for (char const* tmp : {"\\PROJECTS\\PROJ07.TMP", "\\RECOVERY\\PROJ07.TMP",
                          "\\PROJECTS\\SYSTEM.TMP", "\\RECOVERY\\SYSTEM.TMP", "PREFS.TMP"})
    EXPECT_FALSE(Volume()->IsFile(tmp, 0)) << tmp;

  EXPECT_EQ(Extract("PREFS.TXT"), prefs);
  Mount(image);
  EXPECT_EQ(Loaded(), Expected("SMALL"));
  ASSERT_EQ(controller->LoadSystem(), 0);
  EXPECT_STREQ(controller->System()->Projects()->GetProject(7)->Name(), "LASTGOOD");
  EXPECT_STREQ(controller->System()->Projects()->GetProject(8)->Name(), "");
  ASSERT_EQ(controller->LoadPrefs(), 0);
  EXPECT_EQ(controller->Prefs()->SaveStateDelay(), 3);
}

// The network server's settings saved in the preferences are the network
// drive's after a start (its login is not: the first mount asks for it);
// a live record already set is kept.
TEST_F(ProjectSave, SavedServerSettingsAreTheNetworkDrivesAfterAStart) {
  ASSERT_NE(theFileSystem->NetVolume(0), nullptr);
  ::Prefs* prefs = controller->Prefs();
  prefs->NetworkServerConfiguredFlag(1);
  prefs->NetworkTransferProtocolFlag(1);
  prefs->NetworkServerIP("10.0.0.7");
  prefs->NetworkServerName("studio");
  ASSERT_EQ(controller->SavePrefs(1), 0);
  NetServer* live = theFileSystem->NetVolume(0)->Server();
  *live = NetServer();  // as after a start
  EXPECT_EQ(live->CheckConfig(), kNetServerNotConfigured);

  ASSERT_EQ(controller->LoadPrefs(), 0);
  EXPECT_STREQ(live->ServerIP(), "10.0.0.7");
  EXPECT_STREQ(live->ServerName(), "studio");
  EXPECT_EQ(live->Protocol(), 1);
  EXPECT_EQ(live->ValidUserLoginFlag(), 0);
  EXPECT_EQ(live->CheckConfig(), kNetNoValidLogin);

  std::string user = "eng";
  live->ServerUserName(user.data());
  prefs->NetworkServerIP("10.0.0.9");
  ASSERT_EQ(controller->SavePrefs(1), 0);
  ASSERT_EQ(controller->LoadPrefs(), 0);
  EXPECT_STREQ(live->ServerIP(), "10.0.0.7");
  EXPECT_STREQ(live->ServerUserName(), "eng");
}

// A server never set up still follows the protocol preference (FTP by
// default): the settings chain went on as CIFS and its save stored CIFS.
TEST_F(ProjectSave, AServerNeverSetUpTakesTheProtocolPreference) {
  ASSERT_NE(theFileSystem->NetVolume(0), nullptr);
  ::Prefs* prefs = controller->Prefs();
  ASSERT_EQ(prefs->NetworkServerConfiguredFlag(), 0);
  ASSERT_EQ(prefs->NetworkTransferProtocolFlag(), 1);
  ASSERT_EQ(controller->SavePrefs(1), 0);
  NetServer* live = theFileSystem->NetVolume(0)->Server();
  *live = NetServer();  // as after a start
  ASSERT_EQ(live->Protocol(), 0);
  ASSERT_EQ(controller->LoadPrefs(), 0);
  EXPECT_EQ(live->Protocol(), 1);
  EXPECT_EQ(live->ValidDataFlag(), 0) << "nothing else is taken from settings never made";
}

}  // namespace

}  // namespace project_save_test
