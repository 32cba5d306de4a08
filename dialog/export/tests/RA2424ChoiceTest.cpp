// The choice of an RA2424 project and its conversion on the background task
// manager: the list as the device step leaves it in the file system (the
// projects of the source chosen, the machines' default projects started),
// the task's progress on the LCD and each of its error codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "CDList.h"
#include "ErrorCodes.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/export/tests/RA2424Fixture.h"
#include "file/filelib/records/CRA2424ProjectData.h"
#include "file/ra2424/tracks/ProjectManager.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "iface/BackgroundTaskManager.h"
#include "tests/support/GrafixRecorder.h"

namespace ra2424_choice_test {
namespace {

using namespace wizardtest;

class RA2424Choice : public RA2424Test {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    BackgroundTasks(false);
  }
  void TearDown() override {
    CloseProjectChoice();
    WizardTest::TearDown();
  }
  void Projects(std::initializer_list<char const*> names) {
    int id = 1;
    for (char const* name : names)
      theFileSystem->AddRA2424ProjectEntry(name, std::to_string(id++).c_str(), "OpenTL");
  }
  void Open() {
    manager->PushDialog(new SelectRA2424ProjectDialog(0));
    Settle();
  }
  CRA2424ProjectData* Entry(int index) {
    CDListIterator<CRA2424ProjectData> it;
    it = *theFileSystem->RA2424ProjectList();
    for (int i = 0; i < index && it.node() != nullptr; i++) ++it;
    return it.node();
  }
};

TEST_F(RA2424Choice, TheProjectsFoundAreBrowsedByName) {
  // The file system keeps the list in the order of the names.
  Projects({"FIRST SESSION", "A VERY LONG PROJECT NAME", "LAST"});
  Open();
  EXPECT_EQ(Screen(), "SELECT PROJECT: |A VERY LONG PROJ");
  struct Step {
    unsigned key;
    char const* row1;
  } const steps[] = {{Buttons::UP, "A VERY LONG PROJ"},  // the first stays
                     {Buttons::RIGHT, " VERY LONG PROJE"}, {Buttons::LEFT, "A VERY LONG PROJ"},
                     {Buttons::DOWN, "FIRST SESSION   "},  {Buttons::DOWN, "LAST            "},
                     {Buttons::DOWN, "LAST            "}};  // the last stays
  for (Step const& step : steps) {
    Key(step.key);
    EXPECT_EQ(Row1(), step.row1) << "after key " << step.key;
  }
  // A save volume without Broadcast-WAV audio cannot take the conversion.
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "CAN'T IMPORT:   |NON BWAV DISK   ");
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "SELECT PROJECT: |LAST            ");
  EXPECT_FALSE(Entry(2)->Selected());
  // Leaving the choice empties the list.
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(theFileSystem->RA2424ProjectList()->numberOfItems(), 0);
}

TEST_F(RA2424Choice, AnEmptyListSaysTheDriveCannotBeMounted) {
  Open();
  EXPECT_EQ(Screen(), "CANT MOUNT DRIVE|PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
}

TEST_F(RA2424Choice, TheConversionRunsOnTheBackgroundTaskAndReportsItsEnd) {
  NativeSaveVolume();
  ASSERT_EQ(tasks->Schedule(), B_OK);
  Settle();
  Projects({"SESSION", "TAKES"});
  Open();
  Key(Buttons::DOWN);
  Key(Buttons::ENTER);
  EXPECT_TRUE(Entry(1)->Selected());
  EXPECT_FALSE(Entry(0)->Selected());
  // The task takes the job up on its own thread; the dialog's next tick
  // reads how it ended.
  Settle();
  DialogTicks(1);
  // The track library has no volume for this save volume: the task fails
  // without converting, and the dialog says so from the task's error code.
  EXPECT_EQ(Screen(), "CANT IMPORT FILE|PRESS ANY BUTTON") << log->Text();
  EXPECT_EQ(tasks->Error(), 0);
  EXPECT_EQ(BackgroundTaskManager::Status(), 0);
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "IMPORT FAILED   |PRESS ANY BUTTON");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
}

TEST_F(RA2424Choice, TheProgressAndEachErrorOfTheTaskAreShown) {
  NativeSaveVolume();
  struct Case {
    int error;
    char const* line;
  };
  for (Case const c :
       {Case{ERR_WRITE_PROTECTED, "WRITE PROTECTED "}, Case{ERR_DISK_FULL, "NOT ENOUGH SPACE"},
        Case{ERR_NOT_AUDIO_VOLUME, "NON AUDIO VOLUME"}, Case{ERR_NOT_PCM_AUDIO, " INVALID FORMAT "},
        Case{ERR_BAD_TRACK_RANGE, " TRACK TOO LONG "}, Case{ERR_FILE_READ, "CANT IMPORT FILE"}}) {
    SCOPED_TRACE(c.line);
    Projects({"SESSION"});
    Open();
    Key(Buttons::ENTER);
    EXPECT_EQ(Screen(), "IMPORTING AUDIO |                ");
    EXPECT_EQ(BackgroundTaskManager::Status(), BackgroundTaskManager::kWatched);
    // The task shows its progress: the line blinks its marks every sixth
    // dialog tick, and keys (CANCEL too) do nothing meanwhile.
    view->taskLCDOn = 1;
    DialogTicks(1);
    EXPECT_EQ(Row1(), "+  0% COMPLETE +");
    DialogTicks(5);
    EXPECT_EQ(Row1(), "+  0% COMPLETE +");
    DialogTicks(1);
    EXPECT_EQ(Row1(), "   0% COMPLETE  ");
    Key(Buttons::CANCEL);
    Key(Buttons::DOWN);
    EXPECT_EQ(Row0(), "IMPORTING AUDIO ");
    tasks->Error(c.error);
    BackgroundTaskManager::Status(BackgroundTaskManager::kFailed);
    DialogTicks(1);
    EXPECT_EQ(Screen(), std::string(c.line) + "|PRESS ANY BUTTON");
    EXPECT_EQ(BackgroundTaskManager::Status(), 0);
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0(), "IMPORT FAILED   ");
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Screen();
    view->taskLCDOn = 0;
  }
}

struct Library : VolumeManager {
  Library() : VolumeManager(5000) {}
  using VolumeManager::SetSlot;
};

// A host folder of the machine as the library's volume, on a platform
// device of its own, holding one project with one track.
StandardVolume* HostSource(Library* library, std::string const& root, char const* folder,
                           char const* project, DeviceHandle* device) {
  std::string const path = root + "/volumes/" + folder;
  char name[270];
  std::filesystem::create_directories(path);
  StandardVolume::GenVolumeName(name, folder);
  auto* volume = new StandardVolume(name, device);
  library->GetVolTable(kNativeVolume)->AddVolume(volume);
  std::string const dir = std::string("TL Projects/") + project;
  std::string const ref = "FILE{VLTY(\"NON_STD\")VLNM(\"" + std::string(name) + "\")DSNM(\"" + dir +
                          "/Track Files/Bass\")}";
  std::filesystem::create_directories(path + "/" + dir + "/Track Files");
  std::ofstream(path + "/" + dir + "/Track Files/Bass") << "TKNM(\"Bass\")STTM(0)#";
  std::ofstream(path + "/" + dir + "/" + project + ".tl")
      << "PJNM(\"" << project << "\")TKLS{TRAK{TKNM(\"Bass\")TKIN(0)TKOI(0)TKDS{" + ref + "}}}#";
  return volume;
}

std::string Tree(std::string const& folder) {
  std::string out;
  for (auto const& e : std::filesystem::recursive_directory_iterator(folder)) {
    out += e.path().string() + "\n";
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      out += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
    }
  }
  return out;
}

// A Mac disk in the default slot: a source this recorder only reads.
class MacSource : public StandardVolume {
 public:
  using StandardVolume::StandardVolume;
  VolumeType GetVolumeType() override { return kMacVolume; }
};

// The detection registers the projects of the library's volumes, lists
// those with tracks of the source chosen, and gives each machine its
// default project on the host volume of the default slot; a Mac disk in
// that slot is never written.
TEST_F(RA2424Choice, DetectionListsTheSourcesProjectsAndStartsTheDefaultProjects) {
  auto library = std::make_unique<Library>();
  gVolumeManager = library.get();
  struct Clear {
    ~Clear() { gVolumeManager = nullptr; }
  } clear;
  library->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
  // The library drops the handles of its volumes with them.
  StandardVolume* songs = HostSource(library.get(), root, "Songs", "Verse",
                                     new DeviceHandle(HybStorageDeviceSpec(5, kBusOther, 0, 0)));
  HostSource(library.get(), root, "Other", "Chorus",
             new DeviceHandle(HybStorageDeviceSpec(7, kBusOther, 0, 0)));
  std::string const other = Tree(root + "/volumes/Other");
  auto detect = [&](int scsi, int host) {
    theFileSystem->ClearRA2424ProjectEntries();
    // The volume manager's thread starts and stops on timed waits.
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    EXPECT_TRUE(Import_DetectRA2424(scsi, host));
    platform::Clock::Get().SetAutoAdvance(false);
    std::string names;
    CDListIterator<CRA2424ProjectData> it;
    it = *theFileSystem->RA2424ProjectList();
    for (CRA2424ProjectData* e = it.node(); e != nullptr; e = ++it)
      names += std::string(e->ProjectName()) + ";";
    return names;
  };

  // A Mac disk holds the default slot: no default project is made.
  auto* mac = new MacSource("Mac Disk", nullptr);
  library->GetVolTable(kMacVolume)->AddVolume(mac);
  library->SetSlot(0, mac);
  library->SetSlot(1, mac);
  EXPECT_EQ(detect(-1, -1), "Chorus;Verse;");
  EXPECT_EQ(library->GetCurrentProject(0), nullptr);
  EXPECT_FALSE(std::filesystem::exists(root + "/volumes/Songs/TL Projects/MX Project"));

  // The host volume holds it: the machines' default projects are made there,
  // the sources' own files stay as they were, and only the chosen host
  // volume's projects are listed.
  library->SetSlot(0, songs);
  library->SetSlot(1, songs);
  EXPECT_EQ(detect(-1, 5), "Verse;");
  ASSERT_NE(library->GetCurrentProject(0), nullptr);
  EXPECT_STREQ(library->GetCurrentProject(0)->GetDisplayName(), "MX Project.tl");
  ASSERT_NE(library->GetCurrentProject(1), nullptr);
  EXPECT_STREQ(library->GetCurrentProject(1)->GetDisplayName(), "MX Project-1.tl");
  for (char const* made : {"MX Project", "MX Project-1"})
    EXPECT_TRUE(
        std::filesystem::is_directory(root + "/volumes/Songs/TL Projects/" + made + "/Track Files"))
        << made;
  EXPECT_EQ(Tree(root + "/volumes/Other"), other);
  EXPECT_EQ(detect(-1, 7), "Chorus;");
  EXPECT_EQ(detect(3, -1), "");  // no SCSI disk of that id
  {
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    Import_DismountRA2424();
    platform::Clock::Get().SetAutoAdvance(false);
  }
}

TEST(RA2424Projects, TheLibrarysListIsCopiedAndProjectsWithoutTracksDropped) {
  ProjectManager library;
  auto add = [&](char const* id, char const* name, int tracks) {
    auto* p = new mxProject(id, name, new FileSpec("VOL A", "SET", nullptr, 1));
    for (int i = 0; i < tracks; i++) p->IncNumTracks();
    library.AddProject(p);
  };
  add("1", "BRIDGE", 2);
  add("2", "EMPTY", 0);
  add("3", "VERSE", 8);
  TwFIFOList<mxProject>* copy = library.GetProjectListCopy();
  ASSERT_EQ(copy->Size(), 3);
  FilterProjectList(copy);
  std::string names;
  for (mxProject* p = copy->Head(); p != nullptr; p = copy->GetNext(p))
    names += std::string(p->GetDisplayName()) + ":" + std::to_string(p->GetNumTracks()) + ":" +
             p->GetFirstFileSpec()->GetVolumeName() + ";";
  EXPECT_EQ(names, "BRIDGE:2:VOL A;VERSE:8:VOL A;");
  // The library keeps its own projects.
  EXPECT_EQ(library.GetNumProjects(), 3);
  delete copy;
}

}  // namespace

}  // namespace ra2424_choice_test
