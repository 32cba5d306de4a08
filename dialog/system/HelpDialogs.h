// Help: the recorder's documents in the help folder, shown by a PDF viewer
// on the desktop while the front panel waits in view mode.
#pragma once

#include <string>

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MessageDialogs.h"

class ValueField;

constexpr int MORVU_numHelpTopics = 2;
extern char const* const MORVU_helpTopicsName[MORVU_numHelpTopics];
extern char const* const MORVU_helpPDFFilePath[MORVU_numHelpTopics];
constexpr char const* kHelpFolder = "/boot/home/morvu/resources/help/";
// The recorder's own viewer, when the machine has one; else the host's.
constexpr char const* kPDFViewer = "/boot/home/morvu/MorvuPDF";

// The machine's viewer program, else the host's first PDF viewer; empty
// when there is none.
std::string MORVU_PDFViewer();
// 1 when every help document is in the help folder (decided once a run).
int MORVU_HelpInstalled();
// Where the documents the build made are found, copied into the help
// folder when it lacks one (empty: nowhere).
void MORVU_HelpBuildDir(char const* folder);
// Forgets the answer and the topic chosen last (tests).
void MORVU_ResetHelp();
// 1 while the viewer started last runs (0 with checkGraphics while the
// graphics display is shown).
int MORVU_PDFActive(int checkGraphics);
void MORVU_PDFButtonMessage(unsigned key, unsigned long type, unsigned long modifiers);
void MORVU_PDFCommand(int command, int index);
// 1 when the viewer was launched, 0 when it ran already, -1 with the debug
// display option, -2 when there is no PDF viewer.
int MORVU_ShowPDF(char* path, int reuse, int find);

class HelpDialog : public FieldDialog {
 public:
  HelpDialog(int find, int popLevels) : FieldDialog(popLevels, 0, 0), find(find) {}
  void AddFields() override;
  int Accept() override;
  int Find() const { return find; }

 private:
  int find;
  ValueField* topic = nullptr;
  char options[64] = {};
};

// "'CANCEL' TO EXIT" / "  PDF VIEW MODE ": HELP (or CANCEL) ends it.
class ShowPDFDialog : public MessageDialog {
 public:
  ShowPDFDialog(char const* path, int reuse, int find, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Shown() const { return shown; }

 private:
  char path[256] = {};
  int reuse;
  int find;
  int shown = 0;
};
