// Help as a user meets it: the topic choice, the view mode, and what opens
// the document (the machine's viewer program, or a clear notice without one).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dialog/frame/Buttons.h"
#include "MorvuSwitches.h"
#include "dialog/system/HelpDialogs.h"
#include "dialog/system/SystemCheckDialog.h"
#include "dialog/system/SystemDialogs.h"
#include "tests/support/Bytes.h"
#include "dialog/tests/ScriptFixture.h"
#include "platform/exec/CommandRunner.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/PidReuse.h"
#include "tests/support/ProcessState.h"
#include "tests/support/TempMachineRoot.h"
#include "dialog/tests/LcdRow.h"
#include "dialog/tests/PdfViewer.h"

namespace help_dialogs_test {

#ifdef MORVU_HELP_BUILD_DIR
#define MORVU_HELP_DIR_FOR_TESTS MORVU_HELP_BUILD_DIR
#else
#define MORVU_HELP_DIR_FOR_TESTS ""
#endif

namespace {

namespace fs = std::filesystem;

// After every test: help decided anew, with the documents the build made.
testsupport::AtEachTestEnd const kHelpRestore{[] {
  MORVU_ResetHelp();
  MORVU_HelpBuildDir(MORVU_HELP_DIR_FOR_TESTS);
}};

using dialogtest::Pad;

class HelpTest : public dialogtest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    root = platform::HostPaths::Root();
    MORVU_ResetHelp();
    MORVU_HelpBuildDir("");  // only what the test puts there
  }
  void TearDown() override {
    MORVU_ResetHelp();
    MORVU_HelpBuildDir(MORVU_HELP_DIR_FOR_TESTS);
    ScriptTest::TearDown();
  }
  void Documents() {
    fs::create_directories(root + "/home/morvu/resources/help");
    for (char const* f : {"W24Manual.pdf", "ReleaseNotes.pdf"})
      std::ofstream(root + "/home/morvu/resources/help/" + f) << "%PDF-1.4\n";
  }
  std::string Viewer() { return dialogtests::FakePdfViewer(root); }
  static std::string Opened(std::string const& viewer) { return dialogtests::ViewerOpened(viewer); }
  std::string root;
};

TEST_F(HelpTest, InstalledOnlyWithEveryDocument) {
  EXPECT_EQ(MORVU_HelpInstalled(), 0);
  Documents();
  EXPECT_EQ(MORVU_HelpInstalled(), 0) << "decided once a run";
  MORVU_ResetHelp();
  EXPECT_EQ(MORVU_HelpInstalled(), 1);
  fs::remove(root + "/home/morvu/resources/help/ReleaseNotes.pdf");
  MORVU_ResetHelp();
  EXPECT_EQ(MORVU_HelpInstalled(), 0);
}

TEST_F(HelpTest, ANewMachineGetsTheDocumentsTheBuildMade) {
  if (std::string(MORVU_HELP_DIR_FOR_TESTS).empty()) GTEST_SKIP() << "no help documents built";
  MORVU_HelpBuildDir(MORVU_HELP_DIR_FOR_TESTS);
  EXPECT_EQ(MORVU_HelpInstalled(), 1);
  // Real PDF files, as the host's file tool reads them.
  for (char const* f : {"W24Manual.pdf", "ReleaseNotes.pdf"}) {
    std::string const path = root + "/home/morvu/resources/help/" + f;
    platform::Command file("file");
    file.Arg("-b").Arg(path);
    platform::RunOptions capture;
    capture.output = platform::RunOptions::Output::Capture;
    EXPECT_EQ(platform::CommandRunner::Run(file, capture).output.rfind("PDF document", 0), 0u) << f;
  }
}

TEST_F(HelpTest, TopicOpensInTheViewerAndHelpEndsTheViewMode) {
  Documents();
  std::string const viewer = Viewer();
  Show(new HelpDialog(0, 0));
  EXPECT_EQ(Row0(), Pad("MAIN/HELP MENU:"));
  EXPECT_EQ(Row1().substr(1), Pad("MANUAL").substr(1));
  Key(Buttons::UP);
  EXPECT_EQ(Row1().substr(1), Pad("RELEASE NOTES").substr(1));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("'CANCEL' TO EXIT"));
  EXPECT_EQ(Row1(), Pad("  PDF VIEW MODE "));
  EXPECT_EQ(Opened(viewer), root + "/home/morvu/resources/help/ReleaseNotes.pdf");
  Key(Buttons::PLAY);
  EXPECT_EQ(Row0(), Pad("'CANCEL' TO EXIT")) << "other keys wait";
  Key(Buttons::HELP);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  // The topic chosen last is offered first.
  Show(new HelpDialog(0, 0));
  EXPECT_EQ(Row1().substr(1), Pad("RELEASE NOTES").substr(1));
}

// The start-up check's release-notes step, run on ENTER on the dialog task.
class StartUp : public TwoLineDialog {
 public:
  explicit StartUp(std::atomic<int>* returned) : TwoLineDialog(0, 0, 0), returned(returned) {}
  int ButtonPress(unsigned code) override {
    if (code != Buttons::ENTER) return TwoLineDialog::ButtonPress(code);
    SystemCheckDialog::ShowReleaseNotes();
    (*returned)++;
    return Continue();
  }

 private:
  std::atomic<int>* returned;
};

// A new version's first run: the start-up check opens the release notes
// and goes on only once HELP has ended their view mode; any other run, or
// a machine without the documents, goes straight on.
TEST_F(HelpTest, TheFirstRunOfANewVersionShowsTheReleaseNotes) {
  Documents();
  std::string const viewer = Viewer();
  std::atomic<int> returned{0};
  struct Flag {
    ~Flag() { MORVU_showNewVerReadMe = 0; }
  } restore;
  auto* starter = Show(new StartUp(&returned));
  for (int shown : {0, 1}) {
    SCOPED_TRACE(shown);
    MORVU_showNewVerReadMe = shown;
    Key(Buttons::ENTER);
    if (shown == 0) {
      EXPECT_EQ(returned.load(), 1) << "nothing to show";
      EXPECT_FALSE(fs::exists(viewer + ".opened"));
      continue;
    }
    EXPECT_EQ(returned.load(), 1) << "start-up waits in the view mode";
    EXPECT_EQ(Row1(), Pad("  PDF VIEW MODE "));
    EXPECT_EQ(Opened(viewer), root + "/home/morvu/resources/help/ReleaseNotes.pdf");
    Key(Buttons::HELP);
    EXPECT_EQ(returned.load(), 2);
    EXPECT_EQ(manager->CurDialog(), starter);
  }
  // Nothing to read them with (on a host without a viewer of its own):
  // start-up goes on.
  fs::remove(viewer);
  if (MORVU_PDFViewer().empty()) {
    Key(Buttons::ENTER);
    EXPECT_EQ(returned.load(), 3) << "no viewer";
    EXPECT_EQ(manager->CurDialog(), starter);
  }
  fs::remove(root + "/home/morvu/resources/help/ReleaseNotes.pdf");
  MORVU_ResetHelp();
  int const before = returned.load();
  Key(Buttons::ENTER);
  EXPECT_EQ(returned.load(), before + 1) << "no release notes to show";
  EXPECT_EQ(manager->CurDialog(), starter);
}

// A three-page manual made by enscript and ps2pdf.
void ThreePageManual(std::string const& folder) {
  std::string const text = folder + "/manual.txt", ps = folder + "/manual.ps";
  std::ofstream(text) << "ALPHA PAGE\n\fBRAVO PAGE\nzulu here\n\fCHARLIE PAGE\nZulu again\n";
  platform::Command enscript("enscript");
  enscript.Args({"-q", "-B", "-p", ps, text});
  ASSERT_TRUE(platform::CommandRunner::Run(enscript, {}).Succeeded());
  platform::Command ps2pdf("ps2pdf");
  ps2pdf.Args({ps, folder + "/W24Manual.pdf"});
  ASSERT_TRUE(platform::CommandRunner::Run(ps2pdf, {}).Succeeded());
}

// The panel drives the viewer while it is in front: the transport keys and
// the cursor keys turn its pages, FIND and typed letters find a term in the
// document's text (the viewer starts again at its page with the term), typed
// digits and ENTER go to a page, and CANCEL leaves it, ending the view mode.
TEST_F(HelpTest, ThePanelTurnsPagesFindsAndLeavesTheViewer) {
  Documents();
  std::string const help = root + "/home/morvu/resources/help";
  ASSERT_NO_FATAL_FAILURE(ThreePageManual(help));
  std::string const viewer = dialogtests::StayingPdfViewer(root);
  struct Leave {  // a failed step leaves no viewer in front of the next test
    ~Leave() {
      for (int i = 0; i < 2 && MORVU_PDFActive(0) != 0; ++i) MORVU_PDFCommand(77, -1);
    }
  } leave;
  std::string const d = help + "/W24Manual.pdf|";
  Show(new HelpDialog(0, 0));
  Key(Buttons::ENTER);
  ASSERT_EQ(dialogtests::ViewerStarts(viewer, 1), std::vector<std::string>{d});
  ASSERT_EQ(MORVU_PDFActive(1), 1);
  auto type = [&](char const* text) {
    for (char const* c = text; *c != 0; ++c)
      Key(*c >= 'A' ? 119u + static_cast<unsigned>(*c - 'A')
                    : 109u + static_cast<unsigned>(*c - '0'));
  };
  // Keys, typed text and keys again; the start that follows, if any.
  struct Step {
    std::vector<unsigned> before;
    char const* typed;
    std::vector<unsigned> after;
    std::string start;
  } const steps[] = {
      {{Buttons::FASTFWD}, "", {}, "--page-index=2|" + d},
      {{Buttons::DOWN}, "", {}, "--page-index=3|" + d},
      {{Buttons::DOWN}, "", {}, ""},  // the last page
      {{Buttons::REWIND}, "", {}, "--page-index=2|" + d},
      {{Buttons::FIND}, "ZULU", {Buttons::ENTER}, "--page-index=2|--find=ZULU|" + d},
      {{Buttons::FIND}, "", {Buttons::ENTER}, "--page-index=3|--find=ZULU|" + d},  // the next
      {{Buttons::FIND}, "", {Buttons::ENTER}, "--page-index=2|--find=ZULU|" + d},  // round
      {{Buttons::FIND}, "NOPE", {Buttons::ENTER}, ""},
      {{Buttons::FIND}, "ALPHA", {Buttons::CANCEL, Buttons::ENTER}, ""},  // the term dropped
      {{}, "1", {Buttons::ENTER}, d},  // page 1: the document alone
      {{Buttons::UP}, "", {}, ""},
      {{Buttons::HELP, Buttons::PLAY}, "", {}, ""},  // the viewer's keys: the screen waits
  };
  std::vector<std::string> want{d};
  for (Step const& step : steps) {
    SCOPED_TRACE(want.size());
    for (unsigned k : step.before) Key(k);
    type(step.typed);
    for (unsigned k : step.after) Key(k);
    if (!step.start.empty()) want.push_back(step.start);
    ASSERT_EQ(dialogtests::ViewerStarts(viewer, want.size()), want);
    EXPECT_EQ(Row1(), Pad("  PDF VIEW MODE "));
  }
  EXPECT_EQ(Logged("PDF: \"NOPE\" not found"), 1);
  // Shown again from FIND while it runs: the document anew, and the term
  // typed next is found.
  char manual[] = "/boot/home/morvu/resources/help/W24Manual.pdf";
  EXPECT_EQ(MORVU_ShowPDF(manual, 0, 1), 0) << "it ran already";
  want.push_back(d);
  ASSERT_EQ(dialogtests::ViewerStarts(viewer, want.size()), want);
  type("BRAVO");
  Key(Buttons::ENTER);
  want.push_back("--page-index=2|--find=BRAVO|" + d);
  ASSERT_EQ(dialogtests::ViewerStarts(viewer, want.size()), want);
  Key(Buttons::CANCEL);
  EXPECT_EQ(MORVU_PDFActive(0), 0) << "the viewer has gone";
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog()) << "the view mode is over";
  EXPECT_EQ(dialogtests::ViewerStarts(viewer, want.size()), want);
}

// The viewer is the process the recorder started, not whatever has its pid:
// once it has ended and been reaped, a program that gets the pid next is
// not taken for it, and leaving or showing help again leaves that program be.
TEST(HelpViewerTest, AProgramThatGetsTheEndedViewersPidIsLeftBe) {
  testsupport::TempMachineRoot machine;
  ASSERT_TRUE(machine.Make("help-viewer"));
  std::string const root = platform::HostPaths::Root();
  fs::create_directories(root + "/home/morvu/resources/help");
  std::ofstream(root + "/home/morvu/resources/help/W24Manual.pdf") << "%PDF-1.4\n";
  // A viewer that notes its pid and ends at once.
  std::string const viewer = root + "/home/morvu/MorvuPDF";
  std::ofstream(viewer) << "#!/bin/sh\necho $$ > \"$0.pid.tmp\" && mv \"$0.pid.tmp\" \"$0.pid\"\n";
  fs::permissions(viewer, fs::perms::owner_all);
  int const result = testsupport::InOwnPidNamespace([&] {
    char manual[] = "/boot/home/morvu/resources/help/W24Manual.pdf";
    if (MORVU_ShowPDF(manual, 0, 0) != 1) return 10;
    std::string noted;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((noted = testsupport::ReadAll(viewer + ".pid")).empty() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pid_t const ended = static_cast<pid_t>(std::atoi(noted.c_str()));
    if (ended <= 1 || !testsupport::Reaped(ended)) return 11;
    pid_t const stranger = testsupport::StrangerAt(ended);
    if (stranger < 0) return 12;
    int faults = 0;
    if (MORVU_PDFActive(0) != 0) faults |= 1;
    MORVU_PDFCommand(77, -1);  // CANCEL leaves a viewer in front
    if (MORVU_ShowPDF(manual, 0, 0) != 1) faults |= 2;
    if (!testsupport::StrangerWasLeftBe(stranger)) faults |= 4;
    return faults;
  });
  if (result == -1) GTEST_SKIP() << "no pid namespace of our own here (or under ThreadSanitizer)";
  EXPECT_EQ(result, 0) << "10-12: the set-up failed; else 1: the program taken for the viewer, "
                          "2: help shown again not started anew, 4: the program ended";
}

TEST_F(HelpTest, WithoutAViewerTheUserIsTold) {
  Documents();
  if (!MORVU_PDFViewer().empty()) GTEST_SKIP() << "the host has a PDF viewer";
  Show(new ShowPDFDialog("/boot/home/morvu/resources/help/W24Manual.pdf", 0, 0, 0));
  Dismissed("NO PDF VIEWER", "PRESS ANY BUTTON");
}

}  // namespace

#undef MORVU_HELP_DIR_FOR_TESTS

}  // namespace help_dialogs_test
