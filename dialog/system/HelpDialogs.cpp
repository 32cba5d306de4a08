// Help: the recorder's documents in the help folder.
#include "dialog/system/HelpDialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "RTXDebug.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "MorvuSwitches.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "iface/Grafix.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/Process.h"
#include "platform/storage/SystemPaths.h"

char const* const MORVU_helpTopicsName[MORVU_numHelpTopics] = {"MANUAL", "RELEASE NOTES"};
char const* const MORVU_helpPDFFilePath[MORVU_numHelpTopics] = {"W24Manual.pdf",
                                                                "ReleaseNotes.pdf"};

namespace {

int M_helpInstalled = -1;
#ifdef MORVU_HELP_BUILD_DIR
std::string M_helpBuildDir = MORVU_HELP_BUILD_DIR;
#else
std::string M_helpBuildDir;
#endif
int M_lastHelpTopic = 0;
char M_activePDFPath[256] = "";
pid_t M_viewer = -1;

bool ViewerRuns() { return platform::process::Runs(M_viewer); }

}  // namespace

std::string MORVU_PDFViewer() {
  std::string const own = platform::SystemPaths::ToHost(kPDFViewer);
  if (platform::CommandRunner::FindProgram(own)) return own;
  for (char const* p : {"evince", "okular", "mupdf", "zathura", "qpdfview", "xpdf"})
    if (auto found = platform::CommandRunner::FindProgram(p)) return *found;
  return std::string();
}

int MORVU_HelpInstalled() {
  if (M_helpInstalled >= 0) return M_helpInstalled;
  M_helpInstalled = 1;
  for (char const* file : MORVU_helpPDFFilePath) {
    std::error_code ec;
    std::string const installed = platform::SystemPaths::ToHost(std::string(kHelpFolder) + file);
    if (!std::filesystem::is_regular_file(installed, ec) && !M_helpBuildDir.empty()) {
      // A new machine gets the documents the build made from our texts.
      std::string const made = M_helpBuildDir + "/" + file;
      std::filesystem::create_directories(std::filesystem::path(installed).parent_path(), ec);
      if (std::filesystem::copy_file(made, installed + ".tmp",
                                     std::filesystem::copy_options::overwrite_existing, ec))
        std::filesystem::rename(installed + ".tmp", installed, ec);
      else
        std::filesystem::remove(installed + ".tmp", ec);
    }
    if (!std::filesystem::is_regular_file(installed, ec)) M_helpInstalled = 0;
  }
  return M_helpInstalled;
}

void MORVU_HelpBuildDir(char const* folder) { M_helpBuildDir = folder != nullptr ? folder : ""; }

void MORVU_ResetHelp() {
  M_helpInstalled = -1;
  M_lastHelpTopic = 0;
}

int MORVU_PDFActive(int checkGraphics) {
  if (checkGraphics != 0 && theGrafix != nullptr && theGrafix->Visible()) return 0;
  return ViewerRuns() ? 1 : 0;
}

// The host's viewers take no commands from the panel; they are logged.
void MORVU_PDFButtonMessage(unsigned key, unsigned long type, unsigned long modifiers) {
  if (key != 0 && ViewerRuns())
    Printf("PDF: key %u type %lu modifiers %lu not passed on", key, type, modifiers);
}

void MORVU_PDFCommand(int command, int index) {
  if (ViewerRuns()) Printf("PDF: command %d (%d) not passed on", command, index);
}

int MORVU_ShowPDF(char* path, int reuse, int find) {
  if (MORVU_debugWinOnlyFlag != 0) return -1;
  std::string const viewer = MORVU_PDFViewer();
  if (viewer.empty()) {
    Printf("No PDF viewer found for '%s'", path);
    return -2;
  }
  bool launched = false;
  if (!ViewerRuns() || reuse == 0 || std::strcmp(path, M_activePDFPath) != 0) {
    if (ViewerRuns()) platform::process::End(M_viewer);  // one document at a time
    platform::Command command(viewer);
    command.Arg(platform::SystemPaths::ToHost(path));
    platform::RunOptions options;
    options.output = platform::RunOptions::Output::Null;
    options.errors = platform::RunOptions::Output::Null;
    platform::RunResult const r = platform::CommandRunner::Launch(command, options);
    if (r.outcome == platform::RunResult::Outcome::Running) {
      M_viewer = r.pid;
      launched = true;
    } else {
      Printf("Error Launching the PDF Viewer");
      M_viewer = -1;
    }
  }
  if (!launched && find != 0) MORVU_PDFCommand(72, 19);
  if (theGrafix != nullptr && theGrafix->Visible()) theGrafix->ToggleVisible(false);
  std::snprintf(M_activePDFPath, sizeof M_activePDFPath, "%s", path);
  return launched ? 1 : 0;
}

// ---- the screens ----------------------------------------------------------------------

void HelpDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "MAIN/HELP MENU:"));
  std::string text;
  for (char const* name : MORVU_helpTopicsName) text += std::string("&") + name;
  std::snprintf(options, sizeof options, "%s", text.c_str());
  topic = new ValueField(1, 0, 1, 16, options, M_lastHelpTopic, 1);
  AddField(topic);
}

int HelpDialog::Accept() {
  int const chosen = topic->Value();
  char path[256];
  std::snprintf(path, sizeof path, "%s/%s", kHelpFolder, MORVU_helpPDFFilePath[chosen]);
  M_lastHelpTopic = chosen;
  theDialogManager->PushDialog(new ShowPDFDialog(path, 0, find, PopLevels() + 1));
  return Continue();
}

ShowPDFDialog::ShowPDFDialog(char const* p, int reuse, int find, int popLevels)
    : MessageDialog("'CANCEL' TO EXIT", "  PDF VIEW MODE ", popLevels), reuse(reuse), find(find) {
  std::snprintf(path, sizeof path, "%s", p != nullptr ? p : "");
}

void ShowPDFDialog::Initialize() {
  shown = MORVU_ShowPDF(path, reuse, find);
  if (shown == -2) {
    Line0("NO PDF VIEWER   ");
    Line1("PRESS ANY BUTTON");
  }
  MessageDialog::Initialize();
}

int ShowPDFDialog::ButtonPress(unsigned code) {
  // Without a viewer any key goes back; with one, HELP or CANCEL ends the
  // view mode (the host's viewer hands no key back).
  if (shown == -2 || code == Buttons::HELP || code == Buttons::CANCEL) return Complete();
  return Continue();
}
