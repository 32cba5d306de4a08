// Templates copied, deleted and checked on a whole recorder: the template
// folders of the system files on the host boot volume "C:", a host drive
// "USB" beside it, the background task manager on its task. Keys go into the
// dialog manager, the 20 Hz ticks are stepped by hand and the two LCD lines
// read back; what the copies and deletes leave is read from the host
// folders themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control/inc/ProjectFiles.h"
#include "dialog/export/TemplateDialogs.h"
#include "dialog/settings/PrefsDialogs.h"
#include "dialog/tests/WizardFixture.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/TextFileStream.h"
#include "iface/BackgroundTaskManager.h"
#include "tests/support/GrafixRecorder.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/LocatePoint.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "model/TrackConfig.h"
#include "tests/support/Bytes.h"
#include "dialog/tests/LcdRow.h"

namespace dialog_project_templates_test {

namespace {

using namespace wizardtest;
namespace fsys = std::filesystem;

constexpr unsigned kNewProjKey = 413;

using dialogtest::Pad;

class ProjectTemplates : public TasksWizardTest {
 protected:
  void SetUp() override {
    TasksWizardTest::SetUp();
    if (HasFatalFailure()) return;
    projects = Morvu("System Files/Project Templates");
    names = Morvu("System Files/File Name Templates");
    usb = Host("volumes/USB");
    fsys::create_directories(projects);
    fsys::create_directories(names);
    fsys::create_directories(usb);
    std::ofstream(usb + "/.morvu-volume") << "label=USB\n";
    {
      platform::CountedScope counted;
      theFileSystem->MountAllHostVolumes();
    }
  }
  ::Prefs* Prefs() const { return controller->Prefs(); }
  // ENTER on the screen, once it reads both rows.
  void Accept(std::string const& row0, std::string const& row1, int line = __builtin_LINE()) {
    Expect(row0, row1, line);
    Key(Buttons::ENTER);
  }

  void Write(std::string const& path, std::string const& data) {
    fsys::create_directories(fsys::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << data;
    out.close();
    ASSERT_TRUE(out.good()) << path;
  }
  std::string Read(std::string const& path) { return testsupport::ReadAll(path); }
  // A template as the archiver leaves it: one backup folder with its data
  // set, which names the audio drive's cluster size.
  void Template(std::string const& folder, std::string const& backup = "SESSION") {
    std::string const dir = folder + "/" + backup + "/MORVU System Files";
    fsys::create_directories(dir);
    DataSet set;
    set.Name("TEMPLATE");
    set.Config()->ClusterSize(static_cast<int>(Volume()->BytesPerCluster()));
    // Written on the boot volume beside the template folders, then put in place.
    TextFileStream stream(fs->Volume(fs->GetSystemDeviceID()), "/boot/home/!MORVU!/DSET.NEW",
                          kDataSetFileVersion, 1);
    ASSERT_EQ(stream.Open(), 0) << log->Text();
    ASSERT_EQ(set.Export(&stream), 0);
    ASSERT_EQ(stream.Close(), 0);
    fsys::rename(Morvu("DSET.NEW"), dir + "/DSET.TXT");
  }
  // Every file below the folder, by its path there, with its bytes.
  std::vector<std::string> Tree(std::string const& folder) {
    std::vector<std::string> out;
    if (!fsys::exists(folder)) return out;
    for (auto const& e : fsys::recursive_directory_iterator(folder))
      out.push_back(fsys::relative(e.path(), folder).string() +
                    (e.is_regular_file() ? "=" + std::to_string(fsys::file_size(e.path())) : "/"));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Row 1, the blinking cursor block read as the text under it.
  bool Row1Is(std::string const& text) const {
    std::string shown = Row1();
    std::string const want = Pad(text);
    for (size_t i = 0; i < shown.size() && i < want.size(); i++)
      if (shown[i] == '\x7F') shown[i] = want[i];
    return shown == want;
  }
  // The question before a copy or delete: the count and size of what goes.
  void Proceed(int line = __builtin_LINE()) {
    EXPECT_EQ(Row0().substr(5, 5), " FLS/") << Screen() << " (line " << line << ")";
    EXPECT_TRUE(Row1Is("PROCEED? NO YES")) << Screen() << " (line " << line << ")";
  }
  // Each screen shown, once a change, while dialog ticks pass and every
  // message is dismissed, until the main screen is back (or the ticks run
  // out).
  std::vector<std::string> ScreensToMain() {
    std::vector<std::string> seen;
    for (int i = 0; i < 4000 && !OnMain(); i++) {
      if (seen.empty() || seen.back() != Screen()) seen.push_back(Screen());
      if (Row1() == "PRESS ANY BUTTON")
        Key(Buttons::ENTER);
      else
        DialogTicks(1);
    }
    return seen;
  }
  // The question before a copy answered with ENTER (YES), the task run to
  // its end message, which is dismissed.
  void ProceedTo(std::string const& end, int line = __builtin_LINE()) {
    Proceed(line);
    Key(Buttons::ENTER);
    ASSERT_TRUE(Until(end)) << Screen() << log->Text() << " (line " << line << ")";
    Key(Buttons::ENTER);
  }
  // A marking screen: its label (the size and the mark follow) over the entry.
  void Marking(std::string const& label, std::string const& entry, int line = __builtin_LINE()) {
    EXPECT_EQ(Row0().substr(0, 10), label) << Screen() << " (line " << line << ")";
    EXPECT_EQ(Row1(), Pad(entry)) << Screen() << " (line " << line << ")";
  }
  // The CUSTOM FORMAT menu on its operation.
  void NameMenu(std::string const& operation) {
    manager->PushDialog(new FileNameTemplateMenuDialog(0));
    Settle();
    for (int i = 0; i < 8 && Row1().compare(0, operation.size(), operation) != 0; i++)
      Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(0, operation.size()), operation) << Screen();
    Key(Buttons::ENTER);
  }
  // The USB drive and its folder picked, each taken.
  void UsbFolder(std::string const& folder) {
    ASSERT_NO_FATAL_FAILURE(Drive("USB"));
    Key(Buttons::ENTER);
    To(folder);
    Key(Buttons::ENTER);
  }
  // DOWN, then UP, until row 1 begins with the text.
  void To(std::string const& text) {
    unsigned key = Buttons::DOWN;
    for (int i = 0; i < 40 && Row1().compare(0, text.size(), text) != 0; i++) {
      std::string const before = Screen();
      Key(key);
      if (Row0() == "END OF DIRECTORY" || Row0() == "TOP OF DIRECTORY") Key(Buttons::ENTER);
      if (Screen() == before) key = Buttons::UP;
    }
    ASSERT_EQ(Row1().substr(0, text.size()), text) << Screen();
  }
  void Shifted(unsigned code) {
    display->Led()->ButtonLight(Buttons::SHIFT, 1);
    Key(code);
    display->Led()->ButtonLight(Buttons::SHIFT, 0);
  }
  bool Back() {
    for (int i = 0; i < 12 && !OnMain(); i++) Key(Buttons::CANCEL);
    return OnMain();
  }
  // Ticks until the background task has ended and the screen shows the line.
  bool Until(std::string const& row0) { return TicksUntil(row0, 400); }
  std::set<int> Defined() const {
    std::set<int> out;
    for (int n = 1; n <= 999; n++)
      if (controller->System()->Projects()->GetProject(n)->IsDefined()) out.insert(n);
    return out;
  }

  std::string projects;
  std::string names;
  std::string usb;
};

// The whole way of a project template: the current project saved as one
// from the template menu (the archiver's backup into its folder), listed
// by NEW PROJ, and chosen: the new project has the template's settings,
// track names and locate points, whatever the current project has now.
TEST_F(ProjectTemplates, AProjectSavedAsATemplateStartsANewProject) {
  // The audio disk's folder a restore reads into, as the recorder makes it.
  ASSERT_EQ(Volume()->CreateDir("\\RESTORE", DirEntry::kHidden, false), 0);
  ::Song* song = controller->Song();
  song->TrackName(0, "KICK");
  song->TrackName(1, "SNARE");
  song->AddPoint(new LocatePoint(SampleNumber(kBias + 5 * 48000), 1, "VERSE"));
  song->AddPoint(new LocatePoint(SampleNumber(kBias + 9 * 48000), 2, "CHORUS"));
  song->SmpteRate(3);
  controller->DirtyState(1);
  auto until = [&](std::string const& text) {
    for (int i = 0; i < 4000; i++) {
      if (Row0().find(text) != std::string::npos) return true;
      DialogTicks(1);
    }
    return false;
  };

  Choose({"PROJECT MENU", "TEMPLATE MENU", "MAKE TEMPLATE"});
  Expect("TEMPLATE NAME:", "");
  for (char c : std::string("STUDIO X")) {
    display->Led()->ButtonLight(Buttons::SHIFT, 1);
    Key(c == ' ' ? Buttons::SPACE : Buttons::LETTER_A + static_cast<unsigned>(c - 'A'));
  }
  display->Led()->ButtonLight(Buttons::SHIFT, 0);
  Key(Buttons::ENTER);
  if (Row0() == "INCLUDE AUDIO IN") {
    Key(Buttons::LETTER_A + ('N' - 'A'));
    Key(Buttons::ENTER);
  }
  ASSERT_TRUE(until("TEMPLATE CREATED")) << Screen() << log->Text();
  Key(Buttons::ENTER);
  ASSERT_TRUE(Back()) << Screen();
  std::vector<std::string> made;
  for (std::string const& e : Tree(projects + "/STUDIO X"))
    if (e.find("MORVU System Files/DSET.TXT=") != std::string::npos) made.push_back(e);
  ASSERT_EQ(made.size(), 1u) << ::testing::PrintToString(Tree(projects)) << log->Text();

  // The current project goes on changing; the template keeps what it had.
  // (The save went to the template and back: the song is a new object.)
  song = controller->Song();
  song->TrackName(0, "BASS");
  song->RemovePoint(2);
  song->SmpteRate(1);
  controller->DirtyState(1);
  std::set<int> const before = Defined();
  Prefs()->SettingsAsk(1);
  Key(kNewProjKey);
  Expect("SELECT TEMPLATE:", "DEFAULT SETTINGS");
  To("STUDIO X");
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 9), "NEW PROJ:") << Screen() << log->Text();
  int const number = std::atoi(Row0().substr(10, 3).c_str());
  ASSERT_EQ(before.count(number), 0u);
  Key(Buttons::ENTER);
  // The restore runs under "LOADING TEMPLATE"; its end message is dismissed.
  std::vector<std::string> const seen = ScreensToMain();
  ASSERT_TRUE(OnMain()) << Screen() << log->Text();
  EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                         [](std::string const& s) { return s.rfind("LOADING TEMPLATE", 0) == 0; }),
            seen.end())
      << ::testing::PrintToString(seen);
  EXPECT_EQ(std::find_if(seen.begin(), seen.end(),
                         [](std::string const& s) {
                           return s.find("FAILED") != std::string::npos ||
                                  s.find("CANT") != std::string::npos;
                         }),
            seen.end())
      << ::testing::PrintToString(seen);

  EXPECT_EQ(Prefs()->CurProject(), number);
  EXPECT_EQ(Defined().count(number), 1u);
  song = controller->Song();
  EXPECT_STREQ(song->TrackName(0), "KICK");
  EXPECT_STREQ(song->TrackName(1), "SNARE");
  EXPECT_EQ(song->SmpteRate(), 3);
  ASSERT_NE(song->Point(1), nullptr);
  EXPECT_STREQ(song->Point(1)->Name(), "VERSE");
  EXPECT_EQ(song->Point(1)->SongOffset().Sample(), kBias + 5 * 48000);
  ASSERT_NE(song->Point(2), nullptr);
  EXPECT_STREQ(song->Point(2)->Name(), "CHORUS");
}

// A template whose backup holds no project passes the check but restores
// nothing: the new project is not made and the user is told so.
TEST_F(ProjectTemplates, ATemplateThatRestoresNoProjectMakesNone) {
  ASSERT_EQ(Volume()->CreateDir("\\RESTORE", DirEntry::kHidden, false), 0);
  Template(projects + "/HOLLOW");
  std::set<int> const before = Defined();
  int const current = Prefs()->CurProject();
  Prefs()->SettingsAsk(1);
  Key(kNewProjKey);
  To("HOLLOW");
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 9), "NEW PROJ:") << Screen() << log->Text();
  Key(Buttons::ENTER);
  std::vector<std::string> const seen = ScreensToMain();
  ASSERT_TRUE(OnMain()) << Screen() << log->Text();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "CANT CREATE PROJ|PRESS ANY BUTTON"), seen.end())
      << ::testing::PrintToString(seen);
  EXPECT_EQ(Defined(), before);
  EXPECT_EQ(Prefs()->CurProject(), current);
}

// DELETE TEMPLATE of the template menu: the marked template folder goes
// after two YES answers, a NO keeps everything; an empty folder is refused.
TEST_F(ProjectTemplates, MarkedTemplatesAreDeletedAfterTwoAnswers) {
  Choose({"PROJECT MENU", "TEMPLATE MENU", "DELETE TEMPLATE"});
  Accept(" NO FILES FOUND ", "PRESS ANY BUTTON");
  ASSERT_TRUE(OnMain()) << Screen();

  for (char const* t : {"ALPHA", "BRAVO", "CHARLIE"}) Template(projects + "/" + t);
  std::vector<std::string> const before = Tree(projects);
  Choose({"PROJECT MENU", "TEMPLATE MENU", "DELETE TEMPLATE"});
  Marking("DELETE:   ", "ALPHA");
  // UP at the first entry keeps it and says nothing.
  Key(Buttons::UP);
  Marking("DELETE:   ", "ALPHA");
  Key(Buttons::DOWN);
  Marking("DELETE:   ", "BRAVO");
  Key(Buttons::PLUS);
  EXPECT_EQ(Row0().substr(15), "+") << Screen();
  Key(Buttons::MINUS);
  EXPECT_EQ(Row0().substr(15), " ") << Screen();
  Key(Buttons::PLUS);
  Key(Buttons::ENTER);
  Proceed();
  Key(Buttons::ENTER);  // NO is preselected
  Accept("DELETE CANCELLED", "PRESS ANY BUTTON");
  ASSERT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(Tree(projects), before);

  // ENTER with nothing marked deletes the template shown.
  Choose({"PROJECT MENU", "TEMPLATE MENU", "DELETE TEMPLATE"});
  To("BRAVO");
  Key(Buttons::ENTER);
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  Expect("CANNOT BE UNDONE", "PROCEED? NO YES");
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  ASSERT_TRUE(Until("DELETE COMPLETE")) << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_FALSE(fsys::exists(projects + "/BRAVO"));
  EXPECT_TRUE(fsys::exists(projects + "/ALPHA/SESSION/MORVU System Files/DSET.TXT"));
  EXPECT_TRUE(fsys::exists(projects + "/CHARLIE/SESSION/MORVU System Files/DSET.TXT"));

  // The file-name templates of CUSTOM FORMAT: files, all marked with SHIFT+PLUS.
  NameMenu("DELETE TEMPLATE");
  Accept(" NO FILES FOUND ", "PRESS ANY BUTTON");
  ASSERT_TRUE(OnMain()) << Screen();
  Write(names + "/plain", "x\n");
  Write(names + "/vocals", "y\n");
  NameMenu("DELETE TEMPLATE");
  Marking("DELETE:   ", "plain");
  Shifted(Buttons::PLUS);
  Accept("ALL TEMPLATES:", "PROCEED? NO YES");
  Accept("2 FLS SELECTED", "PRESS ANY BUTTON");
  ASSERT_NO_FATAL_FAILURE(DeleteWithTwoYes());
  Key(Buttons::ENTER);
  EXPECT_TRUE(Tree(names).empty()) << Tree(names).front();
}

// EXPORT TEMPLATE to the host drive: a selection into a folder of the drive,
// then all templates into its top folder; each copy read back there.
TEST_F(ProjectTemplates, TemplatesAreExportedToAHostDrive) {
  Template(projects + "/STUDIO A");
  Template(projects + "/STUDIO B");
  Write(projects + "/STUDIO B/SESSION/MORVU System Files/PROJ01.TXT", std::string(700, 'p'));
  fsys::create_directories(usb + "/KEEP");

  Choose({"PROJECT MENU", "TEMPLATE MENU", "EXPORT TEMPLATE"});
  Expect("EXPORT TEMPLATE:", "ALL TEMPLATES");
  Key(Buttons::DOWN);
  Accept("EXPORT TEMPLATE:", "SELECT TEMPLATES");
  Marking("TEMPLATE: ", "STUDIO A");
  Key(Buttons::DOWN);
  Marking("TEMPLATE: ", "STUDIO B");
  Key(Buttons::PLUS);
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(0, 10), "EXPORT TO:") << Screen();
  ASSERT_NO_FATAL_FAILURE(Drive("USB"));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("SELECT FOLDER:")) << Screen();
  To("KEEP/");
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(ProceedTo(" EXPORT COMPLETE"));
  ASSERT_TRUE(Back());
  // The marked template alone, whole.
  std::vector<std::string> kept;
  for (std::string const& e : Tree(projects))
    if (e.rfind("STUDIO B", 0) == 0) kept.push_back(e);
  EXPECT_EQ(Tree(usb + "/KEEP"), kept);
  EXPECT_EQ(kept.size(), 5u);
  EXPECT_EQ(Read(usb + "/KEEP/STUDIO B/SESSION/MORVU System Files/PROJ01.TXT"),
            std::string(700, 'p'));

  // All of them, into the drive's top folder.
  Choose({"PROJECT MENU", "TEMPLATE MENU", "EXPORT TEMPLATE"});
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(UsbFolder("<root directory>"));
  ASSERT_NO_FATAL_FAILURE(ProceedTo(" EXPORT COMPLETE"));
  ASSERT_TRUE(Back());
  for (char const* t : {"STUDIO A", "STUDIO B"})
    EXPECT_EQ(Read(usb + "/" + t + "/SESSION/MORVU System Files/DSET.TXT"),
              Read(projects + "/" + t + "/SESSION/MORVU System Files/DSET.TXT"))
        << t;

  // A file-name template goes the same way from CUSTOM FORMAT.
  Write(names + "/plain", "a file-name template\n");
  NameMenu("EXPORT TEMPLATE");
  Key(Buttons::ENTER);
  ASSERT_NO_FATAL_FAILURE(UsbFolder("KEEP/"));
  ASSERT_NO_FATAL_FAILURE(ProceedTo(" EXPORT COMPLETE"));
  ASSERT_TRUE(Back());
  EXPECT_EQ(Read(usb + "/KEEP/plain"), "a file-name template\n");
}

// IMPORT TEMPLATE from the host drive: all templates of the chosen folder
// but the folder that is none, then a selection that replaces one after
// the overwrite question; a folder without templates is refused.
TEST_F(ProjectTemplates, TemplatesAreImportedFromAHostDrive) {
  std::string const source = usb + "/SHARED";
  Template(source + "/STUDIO A");
  Template(source + "/STUDIO B");
  Write(source + "/NOT ONE/notes.txt", "no backup here\n");
  fsys::create_directories(usb + "/EMPTY");
  auto picker = [&] {
    Choose({"PROJECT MENU", "TEMPLATE MENU", "IMPORT TEMPLATE"});
    EXPECT_EQ(Row0().substr(0, 12), "IMPORT FROM:") << Screen();
    ASSERT_NO_FATAL_FAILURE(Drive("USB"));
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0(), Pad("SELECT FOLDER:")) << Screen();
  };
  picker();
  To("EMPTY/");
  Key(Buttons::ENTER);
  Accept("  NO TEMPLATES  ", "PRESS ANY BUTTON");
  EXPECT_EQ(Row0(), Pad("SELECT FOLDER:")) << Screen();
  To("SHARED/");
  Key(Buttons::ENTER);
  Accept("IMPORT TEMPLATE:", "ALL TEMPLATES");
  ASSERT_NO_FATAL_FAILURE(ProceedTo("IMPORT COMPLETE"));
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(Logged("is not a project template"), 1) << log->Text();
  EXPECT_FALSE(fsys::exists(projects + "/NOT ONE"));
  for (char const* t : {"STUDIO A", "STUDIO B"})
    EXPECT_EQ(Read(projects + "/" + t + "/SESSION/MORVU System Files/DSET.TXT"),
              Read(source + "/" + t + "/SESSION/MORVU System Files/DSET.TXT"))
        << t;

  // A selection: the folder that is no template cannot be marked; the one
  // that exists already is replaced once the overwrite is confirmed.
  Write(source + "/STUDIO A/SESSION/MORVU System Files/PROJ01.TXT", "the newer project\n");
  picker();
  To("SHARED/");
  Key(Buttons::ENTER);
  Key(Buttons::DOWN);
  Accept("IMPORT TEMPLATE:", "SELECT TEMPLATES");
  To("NOT ONE");
  Key(Buttons::PLUS);
  Accept(" NOT A TEMPLATE ", "PRESS ANY BUTTON");
  EXPECT_EQ(Row0().substr(15), " ") << Screen();
  To("STUDIO A");
  Key(Buttons::PLUS);
  EXPECT_EQ(Row0().substr(15), "+") << Screen();
  Key(Buttons::ENTER);
  Proceed();
  Key(Buttons::ENTER);
  // The template's files are there already: NO keeps them and the screen.
  Expect("OVERWRITE FILES?", "     NO YES");
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  Marking("TEMPLATE: ", "STUDIO A");
  EXPECT_FALSE(fsys::exists(projects + "/STUDIO A/SESSION/MORVU System Files/PROJ01.TXT"));
  // ENTER with nothing marked takes the template shown.
  Key(Buttons::ENTER);
  Proceed();
  Key(Buttons::ENTER);
  Accept("OVERWRITE FILES?", "     NO YES");
  ASSERT_TRUE(Until("IMPORT COMPLETE")) << Screen() << log->Text();
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(Read(projects + "/STUDIO A/SESSION/MORVU System Files/PROJ01.TXT"),
            "the newer project\n");

  // File-name templates: the files of the chosen folder.
  Write(usb + "/NAMES/plain", "one\n");
  Write(usb + "/NAMES/vocals", "two\n");
  NameMenu("IMPORT TEMPLATE");
  ASSERT_NO_FATAL_FAILURE(UsbFolder("NAMES/"));
  Accept("IMPORT TEMPLATE:", "ALL TEMPLATES");
  ASSERT_NO_FATAL_FAILURE(ProceedTo("IMPORT COMPLETE"));
  EXPECT_EQ(Read(names + "/plain"), "one\n");
  EXPECT_EQ(Read(names + "/vocals"), "two\n");
}

// Another background task showing its progress when an import starts: a
// copy may be stopped for it (NO keeps the screen), the others refuse it.
TEST_F(ProjectTemplates, AnImportStopsACopyInProgressOrWaitsForTheOtherTasks) {
  Template(usb + "/SHARED/STUDIO A");
  auto choice = [&] {
    Choose({"PROJECT MENU", "TEMPLATE MENU", "IMPORT TEMPLATE"});
    ASSERT_NO_FATAL_FAILURE(UsbFolder("SHARED/"));
    Expect("IMPORT TEMPLATE:", "ALL TEMPLATES");
  };
  struct Case {
    int operation;
    char const* shown;
  };
  for (Case c : {Case{27, " TASK RUNNING!  "}, Case{29, " TASK RUNNING!  "},
                 Case{37, " TASK RUNNING!  "}, Case{25, "COPY IN PROGRESS"}}) {
    SCOPED_TRACE(c.operation);
    ASSERT_NO_FATAL_FAILURE(choice());
    theGrafix->BackgroundTaskLCDOnFlag(1);
    tasks->Operation(c.operation);
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0(), c.shown) << Screen();
    if (c.operation != 25) {
      EXPECT_EQ(Row1(), "   TRY LATER    ");
      Key(Buttons::ENTER);
      EXPECT_TRUE(OnMain()) << "the refusal closes the chain; " << Screen();
      theGrafix->BackgroundTaskLCDOnFlag(0);
      continue;
    }
    EXPECT_TRUE(Row1Is("CANCEL?  NO YES")) << Screen();
    Key(Buttons::LEFT);
    Key(Buttons::ENTER);
    Expect("IMPORT TEMPLATE:", "ALL TEMPLATES");
    EXPECT_FALSE(fsys::exists(projects + "/STUDIO A"));
    Key(Buttons::ENTER);
    Key(Buttons::ENTER);
    Expect(" COPY CANCELLED ", "PRESS ANY BUTTON");
    EXPECT_EQ(BackgroundTaskManager::Status(), BackgroundTaskManager::kCancelRequest);
    Key(Buttons::ENTER);
    Proceed();
    Key(Buttons::ENTER);
    ASSERT_TRUE(Until("IMPORT COMPLETE")) << Screen() << log->Text();
    Key(Buttons::ENTER);
    EXPECT_TRUE(OnMain()) << Screen();
  }
  EXPECT_TRUE(fsys::exists(projects + "/STUDIO A/SESSION/MORVU System Files/DSET.TXT"));
}

// A template that went missing after it was listed, one whose data set is
// damaged, one with two backups and a folder that is no template: the
// chooser of a new project and the new-project preference refuse each as
// "INVALID TEMPLATE", start the list again and write nothing.
TEST_F(ProjectTemplates, TemplatesThatCannotBeUsedAreRefusedAndNothingIsMade) {
  Template(projects + "/GONE");
  Template(projects + "/BROKEN");
  Write(projects + "/BROKEN/SESSION/MORVU System Files/DSET.TXT", "not a data set\r\n");
  Template(projects + "/TWO", "FIRST");
  Template(projects + "/TWO", "SECOND");
  Write(projects + "/PLAIN/notes.txt", "no backup here\n");
  Prefs()->SettingsAsk(1);
  std::string const chosenBefore = controller->NewProjectTemplate();
  std::set<int> const definedBefore = Defined();

  for (char const* name : {"GONE", "BROKEN", "TWO", "PLAIN"}) {
    SCOPED_TRACE(name);
    Key(kNewProjKey);
    Expect("SELECT TEMPLATE:", "DEFAULT SETTINGS");
    To(name);
    if (std::string(name) == "GONE") fsys::remove_all(projects + "/GONE");
    std::vector<std::string> const tree = Tree(projects);
    Key(Buttons::ENTER);
    Accept("INVALID TEMPLATE", "PRESS ANY BUTTON");
    Expect("SELECT TEMPLATE:", "DEFAULT SETTINGS");
    EXPECT_EQ(Tree(projects), tree);
    EXPECT_EQ(controller->NewProjectTemplate(), chosenBefore);
    ASSERT_TRUE(Back());
  }
  EXPECT_EQ(Defined(), definedBefore);
  EXPECT_EQ(Logged("Error loading project template GONE: can't open template directory"), 1);
  EXPECT_EQ(Logged("Error loading project template BROKEN: can't load DSET"), 1);
  EXPECT_EQ(Logged("Error loading project template TWO: can't select template backup"), 1);
  EXPECT_EQ(Logged("Error loading project template PLAIN: can't find template backup"), 1);

  // The preference: TEMPLATE opens the list on the stored choice; a refused
  // template leaves the stored name, and the rebuilt list offers CURRENT
  // SETTINGS only for a defined current project.
  Prefs()->SettingsAsk(0);
  Prefs()->NewProjectTemplate("TWO");
  ::Project* current = controller->System()->Projects()->GetProject(Prefs()->CurProject());
  current->Time(0);
  ASSERT_FALSE(current->IsDefined());
  manager->PushDialog(new DefaultSettingsDialog(0));
  Settle();
  Key(Buttons::ENTER);
  Expect("SELECT TEMPLATE:", "TWO");
  auto* list = dynamic_cast<SelectProjectTemplatePreferenceDialog*>(manager->CurDialog());
  ASSERT_NE(list, nullptr) << Screen();
  auto offered = [&] {
    std::vector<std::string> shown;
    for (CFileManagementData* e = list->List()->peekHead(); e != nullptr; e = list->List()->next(e))
      shown.push_back(fsys::path(e->SrcPath()).filename().string());
    return shown;
  };
  EXPECT_EQ(offered(), (std::vector<std::string>{"DEFAULT SETTINGS", "CURRENT SETTINGS", "BROKEN",
                                                 "PLAIN", "TWO"}));
  Key(Buttons::ENTER);
  Accept("INVALID TEMPLATE", "PRESS ANY BUTTON");
  Expect("SELECT TEMPLATE:", "DEFAULT SETTINGS");
  EXPECT_EQ(offered(), (std::vector<std::string>{"DEFAULT SETTINGS", "BROKEN", "PLAIN", "TWO"}));
  EXPECT_STREQ(Prefs()->NewProjectTemplate(), "TWO");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_STREQ(Prefs()->NewProjectTemplate(), ::Prefs::kDefaultSettings);
}

}  // namespace

}  // namespace dialog_project_templates_test
