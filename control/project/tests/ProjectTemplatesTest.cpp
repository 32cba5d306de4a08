// Named file-name templates kept as text record files in the system disk's
// "File Name Templates" folder (read back as plain text on the host), and the
// sync settings shared by the preferences and the current song.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CDList.h"
#include "ErrorCodes.h"
#include "iface/Archiver.h"
#include "tests/support/ProjectFixture.h"
#include "tests/support/TemplateComponents.h"
#include "file/filelib/records/CComponentData.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "platform/kernel/Errors.h"

namespace control_project_templates_test {

namespace {

using projecttest::ProjectTest;
using C = CComponentData;

// Drops const so that a string literal fits a char* parameter; writing through the result would be
// undefined behaviour.
char* Text(char const* s) { return const_cast<char*>(s); }

using testsupport::Describe;

// The controller is never handed the archiver here, yet its template saves and loads act on
// whatever CustomFileName last set. The tests therefore change or inspect working directly and
// expect the controller to see the same object.
class ProjectTemplates : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // Only the !MORVU! directory is made here; PutHostFile creates the template folder itself for
    // a test that needs a file there before any save.
    std::filesystem::create_directories(root + "/home/!MORVU!");
    folder = root + "/home/!MORVU!/System Files/" + FileNameTemplate::kFolderName;
    archiver = std::make_unique<Archiver>();
    // The archiver is given the address of working, so working has to outlive its use; TearDown
    // drops the archiver first.
    archiver->CustomFileName(&working);
  }
  void TearDown() override {
    archiver.reset();
    ProjectTest::TearDown();
  }
  // "MIX_<track name>_T##_####.WAV"
  static void MakeSample(FileNameTemplate* t) {
    // Two components are added by hand and AddReservedComponents supplies the T## and #### fields,
    // which makes the four components the saved file counts. The extension is set apart and is not
    // one of them.
    t->FieldSeparator("_");
    t->Extension(C::kFixedText, 3, Text("WAV"));
    t->AddComponent(C::kFixedText, 3, Text("MIX"));
    t->AddComponent(C::kTrackName, 8);
    t->AddReservedComponents();
  }
  std::string HostFile(std::string const& name) const {
    // Binary mode keeps the CR LF pairs that the tests compare. A file that does not open gives an
    // empty string, not an error.
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void PutHostFile(std::string const& name, std::string const& data) const {
    // An ofstream does not create directories, so the folder has to come first. The temporary
    // stream closes at the end of its statement, so the data is written out before the controller
    // reads it.
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name, std::ios::binary) << data;
  }

  std::string folder;
  FileNameTemplate working;
  std::unique_ptr<Archiver> archiver;
};

TEST_F(ProjectTemplates, SavedTemplateIsARecordFileThatLoadsBackEqual) {
  MakeSample(&working);
  std::vector<std::string> const saved = Describe(working);
  ASSERT_EQ(controller->DoSaveFileNameTemplate("MIXDOWN"), 0) << log->Text();

  std::string const text = HostFile("MIXDOWN");
  // rfind with position 0 matches only at the start of the text, so this is a prefix test: the
  // version record has to come first, after one blank line.
  EXPECT_EQ(text.rfind("\r\nBEGIN=VersionRecord\r\nVersionNumber=00000100\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("BEGIN=FieldSeparator\r\nSeparatorChar=_\r\nEND=FieldSeparator"),
            std::string::npos);
  EXPECT_NE(text.find("ExtensionType=FIXED TEXT\r\nExtensionText=WAV"), std::string::npos);
  EXPECT_NE(text.find("ComponentCount=00000004"), std::string::npos) << text;

  // The template in memory is made different first, so the equality below can only come from the
  // file.
  working.Reset();
  working.AddComponent(C::kProjectName, 5);
  ASSERT_EQ(controller->DoLoadFileNameTemplate("MIXDOWN"), 0) << log->Text();
  EXPECT_EQ(Describe(working), saved);
}

// A missing, damaged or unusable file changes nothing and says why.
TEST_F(ProjectTemplates, FailedLoadKeepsTheTemplateInUse) {
  // The version and count records are well formed and only the component type is unknown. The load
  // thus fails late, where a loader that altered the template while reading would already have
  // changed it.
  PutHostFile("BROKEN",
              "\r\nBEGIN=VersionRecord\r\nVersionNumber=00000100\r\nEND=VersionRecord\r\n"
              "\r\nBEGIN=FileNameComponentCount\r\nComponentCount=00000001\r\n"
              "END=FileNameComponentCount\r\n\r\nBEGIN=ComponentData\r\n"
              "ComponentLength=00000003\r\nComponentType=NO SUCH TYPE\r\nEND=ComponentData\r\n");
  MakeSample(&working);
  std::vector<std::string> const before = Describe(working);
  struct Case {
    char const* name;
    int status;
  };
  // The cases are a name without a file, a file that does not parse, a name that leads out of the
  // folder, and an empty name. The snapshot is taken once, so a change made by one case would also
  // show in those after it.
  for (Case const& c : {Case{"NOSUCH", ERR_FILE_OPEN}, Case{"BROKEN", 5},
                        Case{"../PREFS.TXT", B_BAD_VALUE}, Case{"", B_BAD_VALUE}}) {
    EXPECT_EQ(controller->DoLoadFileNameTemplate(c.name), c.status) << c.name;
    EXPECT_EQ(Describe(working), before) << c.name;
  }
  // The log is not cleared between cases, so this shows only that the message was written by one
  // of them.
  EXPECT_NE(log->Text().find("Can't open template file"), std::string::npos);
}

TEST_F(ProjectTemplates, WithoutATemplateInUseNothingIsReadOrWritten) {
  MakeSample(&working);
  ASSERT_EQ(controller->DoSaveFileNameTemplate("KEEP"), 0);
  std::string const kept = HostFile("KEEP");
  // KEEP exists and was just saved, so the two refusals below come from the absent template and
  // not from a missing file.
  archiver->CustomFileName(nullptr);
  EXPECT_EQ(controller->DoSaveFileNameTemplate("KEEP"), ERR_VERIFY);
  EXPECT_EQ(controller->DoLoadFileNameTemplate("KEEP"), ERR_VERIFY);
  EXPECT_EQ(HostFile("KEEP"), kept);
  // A name that leaves the folder is refused before anything is written.
  archiver->CustomFileName(&working);
  EXPECT_EQ(controller->DoSaveFileNameTemplate("../ESCAPED"), B_BAD_VALUE);
  // The save of KEEP has already created the folder, so the ".." in this path resolves; with no
  // folder the check would pass whatever had been written.
  EXPECT_FALSE(std::filesystem::exists(folder + "/../ESCAPED"));
}

TEST_F(ProjectTemplates, SyncSettingsLiveInThePreferencesAndTheSong) {
  Prefs* const prefs = controller->Prefs();
  Song* const song = controller->Song();
  controller->SyncTimecodeRate(3);
  controller->SyncTimecodeSource(2);
  EXPECT_EQ(prefs->SmpteRate(), 3);
  EXPECT_EQ(song->SmpteRate(), 3);
  EXPECT_EQ(prefs->PosSource(), 2);
  EXPECT_EQ(song->PosSource(), 2);
  // While a song exists the song's values are the ones in force.
  song->SmpteRate(1);
  // Both values now differ from the 3 and 2 still expected in the preferences, so the getters'
  // results tell which of the two places they read.
  song->PosSource(0);
  EXPECT_EQ(controller->SyncTimecodeRate(), 1);
  EXPECT_EQ(controller->SyncTimecodeSource(), 0);

  controller->SyncSource(4);
  controller->SyncSmpteLockSpeed(0);
  controller->SyncVideoRef(2);
  controller->SyncFreewheelFrames(30);
  controller->SyncBiphaseRate(3);
  controller->SyncBiphaseBus(1);
  EXPECT_EQ(prefs->SlaveSync(), 4);
  EXPECT_EQ(prefs->SmpteLockSpeed(), 0);
  EXPECT_EQ(prefs->VideoRef(), 2);
  EXPECT_EQ(prefs->FreewheelFrames(), 30);
  EXPECT_EQ(prefs->BiphaseRate(), 3);
  EXPECT_EQ(prefs->BiphaseBus(), 1);
  EXPECT_EQ(controller->SyncSource(), 4);
  EXPECT_EQ(controller->SyncSmpteLockSpeed(), 0);
}

}  // namespace

}  // namespace control_project_templates_test
