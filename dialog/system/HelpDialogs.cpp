// Help: the recorder's documents in the help folder.
#include "dialog/system/HelpDialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "RTXDebug.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "MorvuSwitches.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "iface/Grafix.h"
#include "iface/MorvuEvent.h"
#include "platform/exec/CommandRunner.h"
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

// The viewer runs on the host and takes no messages: the panel's commands
// are carried out here, by starting it again at the page to show (and with
// the term to find where the viewer takes one). The panel's task and the
// dialog task both reach it. The viewer is known by its handle, not its
// pid: once it has ended, the pid may be another program's.
std::recursive_mutex M_viewerLock;
platform::LaunchedProcess M_viewer;
std::string M_viewerProgram;
std::string M_document;            // host path of the document shown
int M_page = 1;                    // the page it shows, from 1
std::vector<std::string> M_pages;  // its text, page by page, once read
bool M_pagesRead = false;
bool M_finding = false;  // FIND was pressed: keys type the term
std::string M_typed;     // the term, or the digits of a page
std::string M_found;     // the term found last

bool ViewerRuns() { return M_viewer.Runs(); }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// How each viewer is started at a page and with a term to find (the
// machine's own viewer takes the same as evince); the document alone
// opens its first page.
std::vector<std::string> ViewerArguments(int page, std::string const& term) {
  std::string const name = std::filesystem::path(M_viewerProgram).filename().string();
  std::string const n = std::to_string(page);
  if (page <= 1 && term.empty()) return {M_document};
  if (name == "mupdf" || name == "xpdf") return {M_document, n};
  std::vector<std::string> args;
  if (name == "qpdfview") {
    if (!term.empty()) args = {"--search", term};
    args.push_back(M_document + "#" + n);
    return args;
  }
  if (name == "okular") {
    args = {"-p", n};
    if (!term.empty()) args.insert(args.end(), {"--find", term});
  } else if (name == "zathura") {
    args = {"-P", n};
    if (!term.empty()) args.insert(args.end(), {"-f", term});
  } else {
    args = {"--page-index=" + n};
    if (!term.empty()) args.push_back("--find=" + term);
  }
  args.push_back(M_document);
  return args;
}

bool LaunchViewer(int page, std::string const& term) {
  M_viewer.End();  // one document at a time
  M_viewer = platform::LaunchedProcess();
  platform::Command command(M_viewerProgram);
  command.Args(ViewerArguments(page, term));
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Null;
  options.errors = platform::RunOptions::Output::Null;
  platform::LaunchedProcess launched;
  platform::RunResult const r = platform::CommandRunner::Launch(command, options, &launched);
  if (r.outcome != platform::RunResult::Outcome::Running) {
    Printf("Error Launching the PDF Viewer");
    return false;
  }
  M_viewer = launched;
  M_page = page;
  return true;
}

// The document's text, one entry a page (pdftotext ends each page with a
// form feed); empty when it cannot be read.
void ReadPages() {
  if (M_pagesRead) return;
  M_pagesRead = true;
  M_pages.clear();
  platform::Command command("pdftotext");
  command.Arg("-q").Arg("-enc").Arg("UTF-8").Arg(M_document).Arg("-");
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Capture;
  options.errors = platform::RunOptions::Output::Null;
  options.captureLimit = size_t(64) << 20;
  options.timeoutMicros = 30000000;
  platform::RunResult const r = platform::CommandRunner::Run(command, options);
  if (!r.Succeeded() || r.outputTruncated) {
    Printf("PDF: the text of '%s' can't be read", M_document.c_str());
    return;
  }
  size_t from = 0;
  for (size_t at; (at = r.output.find('\f', from)) != std::string::npos; from = at + 1)
    M_pages.push_back(Upper(r.output.substr(from, at - from)));
  if (from < r.output.size()) M_pages.push_back(Upper(r.output.substr(from)));
}

void ShowPage(int page) {
  ReadPages();
  // Without the text the page count is unknown: one page on at most.
  int const last = M_pages.empty() ? M_page + 1 : static_cast<int>(M_pages.size());
  page = std::clamp(page, 1, last);
  if (page != M_page) LaunchViewer(page, std::string());
}

// The next page from the one shown (from the one after it when the term is
// the one found last), round to the start; the viewer shows it.
void Find(std::string term) {
  if (term.empty()) term = M_found;
  if (term.empty()) return;
  ReadPages();
  int const count = static_cast<int>(M_pages.size());
  int const first = term == M_found ? M_page : M_page - 1;
  for (int i = 0; i < count; ++i) {
    int const index = (first + i) % count;
    if (M_pages[static_cast<size_t>(index)].find(Upper(term)) == std::string::npos) continue;
    M_found = term;
    LaunchViewer(index + 1, term);
    return;
  }
  Printf("PDF: \"%s\" not found", term.c_str());
}

// What the viewer does when the panel leaves it: it goes, the graphics
// display comes back and HELP ends the view mode.
void HandBack() {
  M_viewer.End();
  M_viewer = platform::LaunchedProcess();
  if (theGrafix != nullptr && theGrafix->Visible() == 0) theGrafix->ToggleVisible(false);
  if (theDialogManager != nullptr) {
    theDialogManager->QueueEvent(MorvuEvent(MorvuEvent::kPress, Buttons::HELP), 0);
    theDialogManager->QueueEvent(MorvuEvent(MorvuEvent::kRelease, Buttons::HELP), 0);
  }
}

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
  std::lock_guard<std::recursive_mutex> hold(M_viewerLock);
  return ViewerRuns() ? 1 : 0;
}

// Keys the viewer takes: letters, digits and SPACE type the term to find
// (after FIND) or the digits of a page, BACKSPACE takes one back; UP, LEFT
// and the upward scroll show the page before, DOWN, RIGHT and the downward
// scroll the page after.
void MORVU_PDFButtonMessage(unsigned key, unsigned long type, unsigned long modifiers) {
  (void)modifiers;
  std::lock_guard<std::recursive_mutex> hold(M_viewerLock);
  if (key == 0 || !ViewerRuns()) return;
  char const c = static_cast<char>(key);
  if (type == 0 || type == 1 || (c == ' ' && M_finding)) {
    if ((M_finding || type == 1) && M_typed.size() < 64) M_typed += c;
    return;
  }
  switch (key) {
    case 8:
      if (!M_typed.empty()) M_typed.pop_back();
      break;
    case 11:
    case 28:
    case 30: ShowPage(M_page - 1); break;
    case 12:
    case 29:
    case 31: ShowPage(M_page + 1); break;
    default: break;
  }
}

// The commands: 30 and 35 the first and the last page, 34 and 31 the page
// before and after, 68 the first page anew, 72 with 19 FIND (the term is
// typed next), 76 (ENTER) finds the term or shows the typed page, 77
// (CANCEL) drops what is typed or, with nothing typed, leaves the viewer.
void MORVU_PDFCommand(int command, int index) {
  std::lock_guard<std::recursive_mutex> hold(M_viewerLock);
  if (!ViewerRuns()) return;
  switch (command) {
    case 30: ShowPage(1); break;
    case 31: ShowPage(M_page + 1); break;
    case 34: ShowPage(M_page - 1); break;
    case 35: ShowPage(1 << 30); break;
    case 68:
      M_finding = false;
      M_typed.clear();
      if (M_page != 1) LaunchViewer(1, std::string());
      break;
    case 72:
      if (index == 19) {
        M_finding = true;
        M_typed.clear();
      } else if (index == 17 || index == 18) {
        Printf("PDF: the host's viewer can't be zoomed from the panel");
      }
      break;
    case 76: {
      std::string const typed = M_typed;
      bool const finding = M_finding;
      M_typed.clear();
      M_finding = false;
      if (finding)
        Find(typed);
      else if (!typed.empty() && typed.size() < 7)
        ShowPage(std::atoi(typed.c_str()));
      break;
    }
    case 77:
      if (M_finding || !M_typed.empty()) {
        M_finding = false;
        M_typed.clear();
      } else {
        HandBack();
      }
      break;
    default: break;
  }
}

int MORVU_ShowPDF(char* path, int reuse, int find) {
  if (MORVU_debugWinOnlyFlag != 0) return -1;
  std::lock_guard<std::recursive_mutex> hold(M_viewerLock);
  std::string const viewer = MORVU_PDFViewer();
  if (viewer.empty()) {
    Printf("No PDF viewer found for '%s'", path);
    return -2;
  }
  bool const running = ViewerRuns();
  bool fresh = false;
  if (!running || reuse == 0 || std::strcmp(path, M_activePDFPath) != 0) {
    std::string const document = platform::SystemPaths::ToHost(path);
    if (document != M_document) {
      M_pagesRead = false;
      M_found.clear();
    }
    M_viewerProgram = viewer;
    M_document = document;
    M_finding = false;
    M_typed.clear();
    LaunchViewer(1, std::string());
    // Started where none ran, tried or not, it counts as freshly launched.
    fresh = !running;
  } else if (M_page != 1) {
    LaunchViewer(1, std::string());  // the document opens at its first page
  }
  if (!fresh && find != 0) MORVU_PDFCommand(72, 19);
  if (theGrafix != nullptr && theGrafix->Visible()) theGrafix->ToggleVisible(false);
  std::snprintf(M_activePDFPath, sizeof M_activePDFPath, "%s", path);
  return fresh ? 1 : 0;
}

// ---- the screens ----------------------------------------------------------------------

void HelpDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "MAIN/HELP MENU:"));
  std::string text;
  for (char const* name : MORVU_helpTopicsName) text += std::string("&") + name;
  std::snprintf(options, sizeof options, "%s", text.c_str());
  topic = AddChoice(nullptr, options, M_lastHelpTopic);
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
  // Without a viewer any key goes back; with one, keys come here once it has
  // gone (closed on the desktop, or left with CANCEL), and HELP or CANCEL
  // ends the view mode.
  if (shown == -2 || code == Buttons::HELP || code == Buttons::CANCEL) return Complete();
  return Continue();
}
