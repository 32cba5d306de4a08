// The file-name template screens on a whole recorder: the maker, the editor
// and the chooser opened from the CUSTOM FORMAT menu, walked key by key with
// the two LCD lines read after each step; the template files they leave in
// "File Name Templates" on the host boot volume, the preference, and the
// names an export makes from the templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "control/inc/ProjectFiles.h"
#include "dialog/export/ExportPickers.h"
#include "dialog/export/TemplateDialogs.h"
#include "dialog/settings/PrefsDialogs.h"
#include "dialog/tests/WizardFixture.h"
#include "file/filelib/records/CComponentData.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "file/filelib/records/TextFileStream.h"
#include "iface/Archiver.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "model/Song.h"
#include "tests/support/Bytes.h"
#include "dialog/tests/LcdRow.h"

namespace file_name_templates_test {

namespace {

using namespace wizardtest;
using C = CComponentData;

constexpr unsigned kColon = 461;
constexpr unsigned kErase = 75;
constexpr unsigned kNewProjKey = 413;

using dialogtest::Pad;

class FileNameTemplates : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    working = archiver->CustomFileName();
    ASSERT_NE(working, nullptr);
    templates = Morvu("System Files/File Name Templates");
  }
  ::Prefs* Prefs() const { return controller->Prefs(); }
  // A template saved under the name: the track name in `width` characters,
  // the track number and the region number, "-" between them, ".WAV".
  void SaveTrackNamed(char const* name, int width) {
    working->FieldSeparator("-");
    char wav[] = "WAV";
    working->Extension(9, 3, wav);
    working->AddComponent(6, width);
    working->AddComponent(4, 3);
    working->AddComponent(0, 4);
    ASSERT_EQ(controller->SaveFileNameTemplate(name), 0);
  }
  // ENTER on the screen, once it reads both rows.
  void Accept(std::string const& row0, std::string const& row1, int line = __builtin_LINE()) {
    Expect(row0, row1, line);
    Key(Buttons::ENTER);
  }

  // The CUSTOM FORMAT menu on its operation.
  void Menu(std::string const& operation) {
    manager->PushDialog(new FileNameTemplateMenuDialog(0));
    Settle();
    ASSERT_EQ(Row0(), Pad("CUSTOM FORMAT:")) << Screen();
    Pick(operation);
    Key(Buttons::ENTER);
  }
  // The focused list moved to the entry that row 1 begins with.
  void Pick(std::string const& text) {
    for (int i = 0; i < 12 && Row1().compare(0, text.size(), text) != 0; i++) Key(Buttons::DOWN);
    for (int i = 0; i < 24 && Row1().compare(0, text.size(), text) != 0; i++) Key(Buttons::UP);
    ASSERT_EQ(Row1().substr(0, text.size()), text) << Screen();
  }
  void Type(std::string const& text) {
    for (char c : text) {
      if (c >= 'a' && c <= 'z')
        Key(Buttons::LETTER_A + static_cast<unsigned>(c - 'a'));
      else if (c >= '0' && c <= '9')
        Key(Buttons::DIGIT0 + static_cast<unsigned>(c - '0'));
      else if (c == ':')
        Key(kColon);
      else
        ADD_FAILURE() << "no key for " << c;
    }
  }
  // Upper-case letters with SHIFT latched, as the panel types them.
  void TypeUpper(std::string const& text) {
    for (char c : text) {
      // The latch holds for one character.
      display->Led()->ButtonLight(Buttons::SHIFT, 1);
      if (c == ' ')
        Key(Buttons::SPACE);
      else
        Key(Buttons::LETTER_A + static_cast<unsigned>(c - 'A'));
    }
    display->Led()->ButtonLight(Buttons::SHIFT, 0);
  }
  // Back to the main screen; a template's backup run under way is
  // cancelled with its question answered YES.
  bool Back() {
    for (int i = 0; i < 12 && !OnMain(); i++) {
      if (Row0().rfind("CANCEL ", 0) == 0) {
        Key(Buttons::LETTER_A + ('Y' - 'A'));
        Key(Buttons::ENTER);
        TicksUntil("TEMPLATE CAN");
      } else {
        Key(Buttons::CANCEL);
      }
    }
    return OnMain();
  }
  std::vector<std::string> Describe(FileNameTemplate& t) const {
    std::vector<std::string> out{std::string("sep=") + t.FieldSeparator()};
    auto one = [](C const* c) {
      return std::string(C::ComponentString(c->ComponentType())) + ":" +
             std::to_string(c->ComponentLength()) +
             (c->ComponentText() != nullptr && c->ComponentText()[0] != 0
                  ? std::string(":") + c->ComponentText()
                  : "");
    };
    out.push_back("ext=" + one(t.Extension()));
    for (C* c = t.ComponentList().peekHead(); c != nullptr; c = t.ComponentList().next(c))
      out.push_back(one(c));
    return out;
  }
  // The template file as a fresh template reads it.
  std::vector<std::string> Saved(std::string const& name) {
    FileNameTemplate back;
    char system[256];
    std::snprintf(system, sizeof system, "/boot/home/!MORVU!/System Files/File Name Templates");
    EXPECT_EQ(back.ImportFile(fs->Volume(fs->GetSystemDeviceID()), system, name.c_str()), 0);
    return Describe(back);
  }
  std::string NameOf(int track, int index) {
    char name[Archiver::kNameBytes] = {};
    archiver->DeviseFileName(name, 7, controller->Song(), track, SampleNumber(kBias), index, false);
    return name;
  }

  FileNameTemplate* working = nullptr;
  std::string templates;
};

TEST_F(FileNameTemplates, TheMakerBuildsNamesAndSavesTheTemplate) {
  Menu("MAKE TEMPLATE");
  Accept("CHOOSE SEPARATOR", " SELECT:-  NONE");
  Accept("CHOOSE EXTENSION", "  .WAV  OTHER");
  Expect("FIRST FIELD", "FIXED TEXT");
  Pick("TRACK NUMBER-T##");
  Key(Buttons::ENTER);
  // 31 less the separator's share of the region number and extension;
  // the track number frees its own reserve.
  Accept("FIELD LENGTH:  3", "   REMAINING: 19");
  Accept("ADD ANOTHER", "FIELD?  NO YES");  // YES
  Accept("SECOND FIELD", "FIXED TEXT");
  Expect("TEXT:", "REMAINING: 18");
  Type("mix");
  Accept("TEXT:mix", "REMAINING: 15");
  Expect("ADD ANOTHER", "FIELD?  NO YES");
  Key(Buttons::LETTER_A + ('N' - 'A'));
  Key(Buttons::ENTER);
  // The region number the template lacks is added for the name.
  EXPECT_EQ(Describe(*working),
            (std::vector<std::string>{"sep=-", "ext=FIXED TEXT:3:WAV", "TRACK NUMBER-T##:3",
                                      "FIXED TEXT:3:mix", "REGION NUMBER:4"}));
  EXPECT_EQ(Row0(), Pad("NAME TEMPLATE:")) << Screen();
  Type("mixdown");
  Key(Buttons::ENTER);
  Accept("SELECT TEMPLATE?", "     NO YES");
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_STREQ(Prefs()->FileNameTemplate(), "mixdown");
  EXPECT_EQ(working->ComponentCount(), 0) << "the working template is reset after the save";
  EXPECT_EQ(Saved("mixdown"),
            (std::vector<std::string>{"sep=-", "ext=FIXED TEXT:3:WAV", "TRACK NUMBER-T##:3",
                                      "FIXED TEXT:3:mix", "REGION NUMBER:4"}));
  std::string const saved = testsupport::ReadAll(templates + "/mixdown");

  // The next template is offered the preferred one's name; NO to the
  // overwrite keeps the name step and the file.
  Menu("MAKE TEMPLATE");
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  Pick("TRACK NUMBER-##");
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  Key(Buttons::LETTER_A + ('N' - 'A'));
  Key(Buttons::ENTER);
  Accept("NAME TEMPLATE:", "mixdown");
  Accept("OVERWRITE FILE?", "     NO YES");
  Expect("NAME TEMPLATE:", "mixdown");
  EXPECT_EQ(testsupport::ReadAll(templates + "/mixdown"), saved);
  EXPECT_TRUE(Back());
}

// Going back over the steps takes back what they added, so that accepting
// a step again adds it once; the eleventh component and later are "NTH".
TEST_F(FileNameTemplates, GoingBackTakesComponentsBackAndLabelsCountOn) {
  Menu("MAKE TEMPLATE");
  Key(Buttons::FASTFWD_FP);  // NONE
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);  // .WAV
  Pick("STAMP (UNITS)");
  Key(Buttons::ENTER);
  // The stamp stands for the region number: 31 less T## and ".WAV".
  Expect("FIELD LENGTH: 14", "   REMAINING: 10");
  for (int round = 0; round < 2; round++) {
    Key(Buttons::ENTER);
    Expect("ADD ANOTHER", "FIELD?  NO YES");
    Key(Buttons::LETTER_A + ('N' - 'A'));
    Key(Buttons::ENTER);
    ASSERT_EQ(Row0(), Pad("NAME TEMPLATE:")) << Screen();
    EXPECT_EQ(Describe(*working),
              (std::vector<std::string>{"sep=", "ext=FIXED TEXT:3:WAV", "STAMP (UNITS):14",
                                        "TRACK NUMBER-T##:3"}));
    Key(Buttons::MENUPREV);
    Expect("FIELD LENGTH: 14", "   REMAINING: 10");
    EXPECT_EQ(working->ComponentCount(), 0);
  }
  ASSERT_TRUE(Back());
  EXPECT_EQ(working->ComponentCount(), 0);

  Menu("MAKE TEMPLATE");
  Key(Buttons::FASTFWD_FP);
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  std::vector<std::string> labels;
  for (int n = 0; n < 12; n++) {
    labels.push_back(Row0());
    Key(Buttons::ENTER);  // FIXED TEXT
    Type("a");
    Key(Buttons::ENTER);
    Key(Buttons::ENTER);  // YES, another
  }
  EXPECT_EQ(labels[0], Pad("FIRST FIELD"));
  EXPECT_EQ(labels[9], Pad("TENTH FIELD"));
  EXPECT_EQ(labels[10], Pad("NTH FIELD"));
  EXPECT_EQ(labels[11], Pad("NTH FIELD"));
  EXPECT_EQ(working->ComponentCount(), 12);
  // One step back from the thirteenth component step and on again: the
  // twelfth is appended once more and the next step is the thirteenth.
  Key(Buttons::MENUPREV);
  EXPECT_EQ(working->ComponentCount(), 11);
  Accept("TEXT:a", "REMAINING:  8");
  Key(Buttons::ENTER);
  EXPECT_EQ(working->ComponentCount(), 12);
  EXPECT_EQ(working->ComponentIndex(), 13);
  ASSERT_TRUE(Back());
  EXPECT_EQ(working->ComponentCount(), 0);
}

// Characters a file name cannot hold, an empty text and a template over
// the budget are refused where they are entered; nothing is written.
TEST_F(FileNameTemplates, BadInputIsRefusedAndNothingIsWritten) {
  Menu("MAKE TEMPLATE");
  Type(":");
  Key(Buttons::ENTER);
  Accept("   FILE NAME   ", "CANT CONTAIN ':'");
  Expect("CHOOSE SEPARATOR", " SELECT::  NONE");
  // NONE: no separator at all.
  Key(Buttons::FASTFWD_FP);
  Key(Buttons::ENTER);
  EXPECT_STREQ(working->FieldSeparator(), "");
  Key(Buttons::ENTER);  // .WAV
  Accept("FIRST FIELD", "FIXED TEXT");
  // 31 less the track number (3), the region number (4) and ".WAV".
  Accept("TEXT:", "REMAINING: 20");
  Accept("FIXED TEXT FIELD", "CAN'T BE EMPTY");
  Expect("TEXT:", "REMAINING: 20");
  Type("a:b");
  Key(Buttons::ENTER);
  Accept("FIXED TEXT FIELD", "CANT CONTAIN ':'");
  Expect("TEXT:a:b", "REMAINING: 17");
  EXPECT_EQ(working->ComponentCount(), 0);
  // A kind of fixed length that does not fit: STAMP (UNITS) after a track
  // name of 12 leaves 10 of its 14.
  Key(Buttons::CANCEL);
  ASSERT_TRUE(OnMain()) << Screen();
  Menu("MAKE TEMPLATE");
  Key(Buttons::ENTER);  // "-"
  Key(Buttons::ENTER);  // .WAV
  Pick("TRACK NAME");
  Key(Buttons::ENTER);
  Expect("FIELD LENGTH: 18", "   REMAINING:  0");
  Type("12");
  Accept("FIELD LENGTH: 12", "   REMAINING:  6");
  Key(Buttons::ENTER);  // YES, another
  Pick("STAMP (UNITS)");
  Key(Buttons::ENTER);
  Accept("NOT ENOUGH SPACE", " 4 XTRA REQ'D");
  Expect("SECOND FIELD", "STAMP (UNITS)");
  EXPECT_TRUE(Back());
  EXPECT_EQ(working->ComponentCount(), 0) << "the steps take their components back";
  EXPECT_FALSE(std::filesystem::exists(templates) && !std::filesystem::is_empty(templates));
  EXPECT_STREQ(Prefs()->FileNameTemplate(), "");
}

// Names made from templates, as an export makes them: at most 31
// characters, each part no longer than its component.
TEST_F(FileNameTemplates, NamesFollowTheTemplateWithinThirtyOneCharacters) {
  controller->Song()->TrackName(2, "LEAD VOCAL TAKE1");
  Prefs()->FileNameOption(1);
  struct Part {
    int kind;
    int length;
    char const* text;
  };
  struct Case {
    char const* separator;
    Part extension;
    std::vector<Part> parts;
    char const* name;
  };
  std::vector<Case> const cases = {
      {"-", {9, 3, "WAV"}, {{4, 3, ""}, {9, 3, "mix"}, {0, 4, ""}}, "T03-mix-0005.WAV"},
      {"", {0, 0, ""}, {{8, 3, ""}, {3, 2, ""}, {0, 4, ""}}, "SON030005"},
      {"_", {4, 3, ""}, {{8, 16, ""}, {0, 4, ""}}, "SONG_0005.T03"},
      {"-", {9, 3, "WAV"}, {{6, 8, ""}, {4, 3, ""}, {0, 4, ""}}, "LEAD VOC-T03-0005.WAV"},
      // A template over the budget (made elsewhere) still names within it.
      {"-",
       {9, 3, "WAV"},
       {{6, 16, ""}, {8, 16, ""}, {4, 3, ""}, {0, 4, ""}},
       "LEAD VOCAL TAKE1-SONG-T03-0.WAV"},
  };
  for (Case const& c : cases) {
    working->Reset();
    working->FieldSeparator(c.separator);
    std::string ext = c.extension.text;
    working->Extension(c.extension.kind, c.extension.length, ext.data());
    for (Part const& p : c.parts) {
      std::string text = p.text;
      working->AddComponent(p.kind, p.length, text.data());
    }
    std::string const name = NameOf(2, 4);
    EXPECT_EQ(name, c.name);
    EXPECT_LE(name.size(), 31u) << name;
  }
  working->Reset();
}

// The editor loads a saved template, shows each value and changes it in
// place; the chooser changes only the preference.
TEST_F(FileNameTemplates, TheEditorChangesASavedTemplateAndTheChooserSelectsOne) {
  Menu("SELECT TEMPLATE");
  Accept(" NO FILES FOUND ", "PRESS ANY BUTTON");
  ASSERT_TRUE(Back());
  ASSERT_NO_FATAL_FAILURE(SaveTrackNamed("vocals", 8));
  working->Reset();
  working->AddComponent(3, 2);
  working->AddComponent(0, 4);
  ASSERT_EQ(controller->SaveFileNameTemplate("plain"), 0);

  Prefs()->FileNameTemplate("vocals");
  Menu("EDIT TEMPLATE");
  Accept("EDIT TEMPLATE:", "vocals");
  Accept("CHOOSE SEPARATOR", " SELECT:-  NONE");
  Accept("CHOOSE EXTENSION", "  .WAV  OTHER");
  Expect("FIRST FIELD", "TRACK NAME");
  // The same kind keeps its length, with the room beyond it ...
  Key(Buttons::ENTER);
  Expect("FIELD LENGTH:  8", "   REMAINING: 10");
  Key(Buttons::MENUPREV);
  // ... another kind of chosen length starts from nothing.
  Pick("TRACK NOTES");
  Key(Buttons::ENTER);
  Expect("FIELD LENGTH:  1", "   REMAINING: 17");
  Type("12");
  Accept("FIELD LENGTH: 12", "   REMAINING:  6");
  Accept("SECOND FIELD", "TRACK NUMBER-T##");
  Accept("FIELD LENGTH:  3", "   REMAINING:  6");
  Expect("THIRD FIELD", "REGION NUMBER");
  // ERASE on the last shows the new last one in the same step.
  Key(kErase);
  Accept("SECOND FIELD", "TRACK NUMBER-T##");
  Key(Buttons::ENTER);
  // At the last component the question offers NO first.
  Accept("ADD ANOTHER", "FIELD?  NO YES");
  Accept("NAME TEMPLATE:", "vocals");
  Expect("OVERWRITE FILE?", "     NO YES");
  Key(Buttons::LETTER_A + ('Y' - 'A'));
  Key(Buttons::ENTER);
  Expect("SELECT TEMPLATE?", "     NO YES");
  Key(Buttons::LETTER_A + ('N' - 'A'));
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(Saved("vocals"),
            (std::vector<std::string>{"sep=-", "ext=FIXED TEXT:3:WAV", "TRACK NOTES:12",
                                      "TRACK NUMBER-T##:3", "REGION NUMBER:4"}));

  // The chooser: the working template stays as it is.
  working->AddComponent(5, 7);
  Menu("SELECT TEMPLATE");
  Expect("SELECT TEMPLATE:", "vocals");
  Key(Buttons::UP);
  Accept("SELECT TEMPLATE:", "plain");
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_STREQ(Prefs()->FileNameTemplate(), "plain");
  EXPECT_EQ(Describe(*working).back(), "TRACK NOTES:7");
  working->Reset();
}

// The editor preselects ".WAV" only for the extension "WAV" itself, and
// "OTHER" keeps the extension as it is.
TEST_F(FileNameTemplates, TheEditorPreselectsTheExtensionItHas) {
  struct Case {
    int kind;
    int length;
    char const* text;
    char const* row1;
    char const* other;  // the kind the other extension step shows
  };
  for (Case c : {Case{9, 3, "WAV", "  .WAV  OTHER", nullptr},
                 Case{9, 3, "wav", "  .WAV  OTHER", "FIXED TEXT"},
                 Case{4, 3, "", "  .WAV  OTHER", "TRACK NUMBER-T##"},
                 Case{0, 0, "", "  .WAV  OTHER", "NONE"}}) {
    SCOPED_TRACE(c.text);
    working->Reset();
    std::string text = c.text;
    working->Extension(c.kind, c.length, text.data());
    working->AddComponent(3, 2);
    working->AddComponent(0, 4);
    ASSERT_EQ(controller->SaveFileNameTemplate("ext"), 0);
    working->Reset();
    Prefs()->FileNameTemplate("ext");
    Menu("EDIT TEMPLATE");
    Key(Buttons::ENTER);
    Accept("CHOOSE SEPARATOR", " SELECT:-  NONE");
    Expect("CHOOSE EXTENSION", c.row1);
    auto* step = dynamic_cast<SelectionDialog*>(manager->CurDialog());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->Value(), c.other == nullptr ? 0 : 1);
    if (c.other != nullptr) {
      Key(Buttons::ENTER);
      Expect("CHOOSE EXTENSION", c.other);
      EXPECT_EQ(working->Extension()->ComponentType(), c.kind) << "OTHER keeps the extension";
    }
    ASSERT_TRUE(Back());
  }
  working->Reset();
}

// The export of templates up to the destination: all of them marked and
// handed on as EXPORT entries of the copy list; MENU/PREV goes back.
TEST_F(FileNameTemplates, ExportingTemplatesMarksThemForTheDestination) {
  std::string const projects = Morvu("System Files/Project Templates");
  std::filesystem::create_directories(projects);
  Choose({"PROJECT MENU", "TEMPLATE MENU", "EXPORT TEMPLATE"});
  Accept("EXPORT TEMPLATE:", "ALL TEMPLATES");
  Accept(" NO FILES FOUND ", "PRESS ANY BUTTON");
  ASSERT_TRUE(OnMain()) << Screen();

  std::filesystem::create_directories(projects + "/STUDIO A/SESSION");
  std::filesystem::create_directories(projects + "/STUDIO B/SESSION");
  auto exported = [&] {
    std::vector<std::string> names;
    CDList<CFileManagementData>* copy = fs->FileCopyList();
    for (CFileManagementData* e = copy->peekHead(); e != nullptr; e = copy->next(e))
      if (e->Operation() == 33) names.push_back(std::filesystem::path(e->SrcPath()).filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  Choose({"PROJECT MENU", "TEMPLATE MENU", "EXPORT TEMPLATE"});
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0().substr(0, 10), "EXPORT TO:") << Screen();
  Drive("C:");
  EXPECT_EQ(exported(), (std::vector<std::string>{"STUDIO A", "STUDIO B"}));
  Key(Buttons::MENUPREV);
  Accept("EXPORT TEMPLATE:", "ALL TEMPLATES");
  Drive("C:");
  Key(Buttons::ENTER);
  auto* folder = dynamic_cast<ExportTemplatesExploreDirDialog*>(manager->CurDialog());
  ASSERT_NE(folder, nullptr) << Screen();
  EXPECT_EQ(folder->Cursor(), fs->BootExplr(fs->GetSystemDeviceBeID()));
  EXPECT_EQ(exported(), (std::vector<std::string>{"STUDIO A", "STUDIO B"}));
  ASSERT_TRUE(Back());

  // File-name templates: the files of their folder.
  working->AddComponent(3, 2);
  working->AddComponent(0, 4);
  ASSERT_EQ(controller->SaveFileNameTemplate("plain"), 0);
  working->Reset();
  Menu("EXPORT TEMPLATE");
  Accept("EXPORT TEMPLATE:", "ALL TEMPLATES");
  EXPECT_EQ(Row0().substr(0, 10), "EXPORT TO:") << Screen();
  Drive("C:");
  EXPECT_EQ(exported(), (std::vector<std::string>{"plain"}));
  ASSERT_TRUE(Back());
}

// The import of templates up to the source folder: the device chosen, the
// folder picker of the kind on the device's cursor.
TEST_F(FileNameTemplates, ImportingTemplatesStartsOnTheChosenDevice) {
  auto toPicker = [&]() -> Dialog* {
    EXPECT_EQ(Row0().substr(0, 12), "IMPORT FROM:") << Screen();
    Drive("C:");
    if (HasFatalFailure()) return nullptr;
    Key(Buttons::ENTER);
    return manager->CurDialog();
  };
  Choose({"PROJECT MENU", "TEMPLATE MENU", "IMPORT TEMPLATE"});
  auto* projects = dynamic_cast<ImportProjectTemplatesExploreDirDialog*>(toPicker());
  ASSERT_NE(projects, nullptr) << Screen();
  EXPECT_EQ(projects->Cursor(), fs->BootExplr(fs->GetSystemDeviceBeID()));
  EXPECT_EQ(Prefs()->ArchiveDevice(), fs->GetSystemDeviceID());
  ASSERT_TRUE(Back());

  Menu("IMPORT TEMPLATE");
  auto* names = dynamic_cast<ImportFileNameTemplatesExploreDirDialog*>(toPicker());
  ASSERT_NE(names, nullptr) << Screen();
  EXPECT_EQ(names->Cursor(), fs->BootExplr(fs->GetSystemDeviceBeID()));
  ASSERT_TRUE(Back());
}

// A template that cannot be loaded, and one longer than the budget.
TEST_F(FileNameTemplates, TheEditorRefusesBrokenAndOverlongTemplates) {
  std::filesystem::create_directories(templates);
  {
    std::FILE* f = std::fopen((templates + "/broken").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a template\n", f);
    std::fclose(f);
  }
  ASSERT_NO_FATAL_FAILURE(SaveTrackNamed("long", 30));
  working->Reset();
  std::string const before = testsupport::ReadAll(templates + "/long");

  Prefs()->FileNameTemplate("broken");
  Menu("EDIT TEMPLATE");
  Accept("EDIT TEMPLATE:", "broken");
  Accept("INVALID TEMPLATE", "PRESS ANY BUTTON");
  EXPECT_TRUE(OnMain()) << Screen();
  EXPECT_EQ(Logged("Can't load File Name Template broken"), 1);

  Prefs()->FileNameTemplate("long");
  Menu("EDIT TEMPLATE");
  Accept("EDIT TEMPLATE:", "long");
  Key(Buttons::ENTER);
  Key(Buttons::ENTER);
  Accept("FIRST FIELD", "TRACK NAME");
  // 30 + 3 + 4, two separators and ".WAV" are 43 characters.
  Accept("NOT ENOUGH SPACE", " 12 XTRA REQ'D");
  Expect("FIRST FIELD", "TRACK NAME");
  EXPECT_TRUE(Back());
  EXPECT_EQ(testsupport::ReadAll(templates + "/long"), before);
}

// An export with the custom option names its files by the chosen template.
TEST_F(FileNameTemplates, AnExportNamesItsFilesByTheChosenTemplate) {
  std::vector<std::string> const takes = Project(2, 30000);
  std::filesystem::create_directories(Morvu("EXPORTS"));
  working->FieldSeparator("-");
  char wav[] = "WAV", mix[] = "mix";
  working->Extension(9, 3, wav);
  working->AddComponent(4, 3);
  working->AddComponent(9, 3, mix);
  working->AddComponent(0, 4);
  ASSERT_EQ(controller->SaveFileNameTemplate("mixdown"), 0);
  working->Reset();  // as the maker leaves it
  Prefs()->FileNameOption(1);
  Prefs()->FileNameTemplate("mixdown");

  Key(kExportKey);
  ASSERT_EQ(Row0(), "EXPORT:         ") << Screen();
  Key(Buttons::LETTER_A + ('M' - 'A'));
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 12), "FILE FORMAT:") << Screen();
  Key(Buttons::LETTER_A + ('W' - 'A'));
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 10), "EXPORT TO:") << Screen();
  Drive("C:");
  Key(Buttons::ENTER);
  for (int i = 0; i < 20 && Row1().substr(0, 7) != "EXPORTS"; i++) Key(Buttons::DOWN);
  ASSERT_EQ(Row1().substr(0, 7), "EXPORTS") << Screen();
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 11), "TIME RANGE:") << Screen();
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0(), "EXPORT:   TRACKS") << Screen();
  Key(Buttons::LETTER_A);
  Key(Buttons::ENTER);
  ASSERT_EQ(Row0().substr(0, 12), "EXPORT NAME:") << Screen();
  Key(Buttons::ENTER);
  ASSERT_TRUE(TicksUntil("EXPORT COMPLETE")) << Screen() << log->Text();
  Key(Buttons::ENTER);
  // Loaded by the wizard and again by the archiver's ready step.
  EXPECT_EQ(Logged("Use File Name Template mixdown"), 2);
  for (int t = 0; t < 2; t++) {
    std::string const file =
        Morvu("EXPORTS/SONG_EXPORT/Audio Files/T0" + std::to_string(t + 1) + "-mix-0001.WAV");
    ASSERT_NO_FATAL_FAILURE(ExpectFormat(file, 48000, 16, 1, 30000, false));
    EXPECT_TRUE(SoxData(file, 16) == takes[t]) << file;
  }
}

// The choice of a project template when a project is made: the two
// settings first, then the folders of "Project Templates"; a folder that is
// no template is refused and the list starts again.
TEST_F(FileNameTemplates, ANewProjectStartsFromAChosenProjectTemplate) {
  std::string const projects = Morvu("System Files/Project Templates");
  std::filesystem::create_directories(projects + "/STUDIO A/SESSION/MORVU System Files");
  std::filesystem::create_directories(projects + "/EMPTY");
  {
    DataSet set;
    set.Name("TEMPLATE");
    set.Config()->ClusterSize(static_cast<int>(Volume()->BytesPerCluster()));
    TextFileStream stream(fs->Volume(fs->GetSystemDeviceID()),
                          "/boot/home/!MORVU!/System Files/Project Templates/STUDIO A/SESSION/"
                          "MORVU System Files/DSET.TXT",
                          kDataSetFileVersion, 1);
    ASSERT_EQ(stream.Open(), 0);
    ASSERT_EQ(set.Export(&stream), 0);
    ASSERT_EQ(stream.Close(), 0);
  }
  Prefs()->SettingsAsk(1);
  auto offered = [&] {
    std::vector<std::string> shown;
    for (int i = 0; i < 5; i++) {
      shown.push_back(Row1());
      Key(Buttons::DOWN);
    }
    return shown;
  };
  // CURRENT SETTINGS only while the current project's slot is defined.
  ::Project* current = controller->System()->Projects()->GetProject(Prefs()->CurProject());
  current->Time(0);
  Key(kNewProjKey);
  EXPECT_EQ(offered(),
            (std::vector<std::string>{Pad("DEFAULT SETTINGS"), Pad("EMPTY"), Pad("STUDIO A"),
                                      Pad("STUDIO A"), Pad("STUDIO A")}));
  ASSERT_TRUE(Back());
  current->Time(0x5A210000);
  Key(kNewProjKey);
  Expect("SELECT TEMPLATE:", "DEFAULT SETTINGS");
  EXPECT_EQ(offered(), (std::vector<std::string>{Pad("DEFAULT SETTINGS"), Pad("CURRENT SETTINGS"),
                                                 Pad("EMPTY"), Pad("STUDIO A"), Pad("STUDIO A")}));
  Key(Buttons::UP);
  Accept("SELECT TEMPLATE:", "EMPTY");
  Accept("INVALID TEMPLATE", "PRESS ANY BUTTON");
  Expect("SELECT TEMPLATE:", "DEFAULT SETTINGS");
  EXPECT_EQ(Logged("Error loading project template EMPTY: can't find template backup"), 1);
  EXPECT_STRNE(controller->NewProjectTemplate(), "EMPTY");
  Key(Buttons::LETTER_A + ('S' - 'A'));
  Accept("SELECT TEMPLATE:", "STUDIO A");
  EXPECT_STREQ(controller->NewProjectTemplate(), "STUDIO A");
  EXPECT_EQ(Row0().substr(0, 9), "NEW PROJ:") << Screen();
  // The chooser stays below the naming.
  ASSERT_NE(manager->CurDialog()->PrevDialog(), nullptr);
  EXPECT_NE(dynamic_cast<SelectProjectTemplateDialog*>(manager->CurDialog()->PrevDialog()),
            nullptr);
  EXPECT_TRUE(Back());
}

// Saving the current project as a project template: the name's checks,
// the reserved names, the overwrite question, the folder and the archiver
// set up for a backup of the project alone.
TEST_F(FileNameTemplates, AProjectIsSavedAsATemplateFolderForTheArchiversBackup) {
  std::string const projects = Morvu("System Files/Project Templates");
  std::filesystem::create_directories(projects + "/STUDIO A/OLD");
  // MAKE TEMPLATE, its name typed and taken.
  auto make = [&](char const* name) {
    Choose({"PROJECT MENU", "TEMPLATE MENU", "MAKE TEMPLATE"});
    Expect("TEMPLATE NAME:", "");
    TypeUpper(name);
    Key(Buttons::ENTER);
  };
  make("");
  Accept("TEMPLATE NAME:", "CAN'T BE BLANK");
  Expect("TEMPLATE NAME:", "");
  TypeUpper("DEFAULT SETTINGS");
  Key(Buttons::ENTER);
  Accept(" RESERVED NAME ", "TEMPLATE CANCL'D");
  ASSERT_TRUE(OnMain()) << Screen();
  EXPECT_FALSE(std::filesystem::exists(projects + "/DEFAULT SETTINGS"));

  // An existing template is kept unless the overwrite is confirmed.
  make("STUDIO A");
  Accept("OVERWRITE FILE?", "     NO YES");
  Accept("TEMPLATE CANCL'D", "PRESS ANY BUTTON");
  ASSERT_TRUE(OnMain()) << Screen();
  EXPECT_TRUE(std::filesystem::exists(projects + "/STUDIO A/OLD"));
  // An empty song asks nothing: a template of the settings alone.
  make("STUDIO A");
  Key(Buttons::LETTER_A + ('Y' - 'A'));
  Key(Buttons::ENTER);
  EXPECT_TRUE(std::filesystem::is_directory(projects + "/STUDIO A"));
  EXPECT_FALSE(std::filesystem::exists(projects + "/STUDIO A/OLD"));
  EXPECT_EQ(archiver->TimeRange(), 0);
  EXPECT_EQ(archiver->IncludeUndoLevels(), 0);
  EXPECT_EQ(archiver->Grouping(), 0);
  EXPECT_EQ(archiver->Device(), fs->GetSystemDeviceID());
  EXPECT_EQ(controller->ArchiveFormat(), 4);
  EXPECT_EQ(controller->ArchiveWriteMode(), 0);
  EXPECT_STREQ(controller->ArchiveFileName(), "STUDIO A");
  EXPECT_EQ(Prefs()->BackupMode(), 0);
  ASSERT_TRUE(Back()) << Screen() << log->Text();

  // With audio: the audio and the undo levels when asked; a long name
  // names the folder in full and the archive by its first 31 characters.
  Project(1, 30000);
  controller->Song()->UndoDimension(std::max(controller->Song()->UndoDimension(), 1));
  controller->Song()->UndoOperation(0, 5);
  controller->Song()->UndoFlag(0, 0);
  std::string const longName = "MIXING SESSION WITH THE FULL BAND ON TWO";
  ASSERT_EQ(longName.size(), 40u);
  make(longName.c_str());
  Accept("INCLUDE AUDIO IN", "TEMPLATE? NO YES");
  Accept("INCLUDE UNDO IN", "TEMPLATE? NO YES");
  EXPECT_TRUE(std::filesystem::is_directory(projects + "/" + longName));
  EXPECT_EQ(archiver->TimeRange(), 3);
  EXPECT_EQ(archiver->IncludeUndoLevels(), 99);
  EXPECT_EQ(std::string(controller->ArchiveFileName()), longName.substr(0, 31));
  for (int p = 1; p <= 999; p++)
    EXPECT_EQ(controller->System()->Projects()->GetProject(p)->SelectedFlag(),
              p == Prefs()->CurProject() ? 1 : 0)
        << p;
  ASSERT_TRUE(Back());
}

}  // namespace

}  // namespace file_name_templates_test
