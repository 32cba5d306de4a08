// System services, network and sync screens: the shut-down and install questions.
#include "dialog/system/SystemDialogs.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "Controller.h"
#include "RTXSystem.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StartupSettings.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "Drivers/t31lib/T31.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileVolume.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "platform/storage/SystemPaths.h"
#include "rembus/RemoteBusReceiver.h"
#include "dialog/frame/Shorthands.h"

// A switch of the network stack counts only when its script ran: a refused
// or failed script changed nothing, and the reboot notice never closes.
bool MORVU_NetworkingHasChanged() {
  std::error_code ec;
  if (!std::filesystem::exists(platform::SystemPaths::ToHost("/boot/home/net_switch"), ec))
    return RTXSystem::InstallBONECommand() == 0;
  std::string const bone = platform::SystemPaths::ToHost("/boot/home/net_switch/bone_d");
  if (!std::filesystem::exists(bone + "/set", ec)) return RTXSystem::SetNetCommand(2) == 0;
  if (std::filesystem::exists(bone + "/firstinstall", ec)) return RTXSystem::SetNetCommand(0) == 0;
  return false;
}

namespace {

// Shown until dismissed, then the handler goes on.
void ShowAndWait(Dialog* dialog) {
  Push(dialog);
  theDialogManager->ProcessDialog();
}

}  // namespace

// ---- the shut-down and install questions ---------------------------------------

QuitDialog::QuitDialog(int mode, char const* question1, char const* question2, char const* final1,
                       char const* final2, int popLevels)
    : SelectionDialog(popLevels, 0, 0),
      mode(mode),
      question1(question1),
      question2(question2),
      final1(final1),
      final2(final2) {}

char* QuitDialog::FormatString() {
  std::snprintf(text, sizeof text, "%-16.16s\n%-8.8s &NO &YES ", question1, question2);
  return text;
}

int QuitDialog::Accept() {
  if (Value() == 0) return Dialog::Accept();
  CursorOff();
  ::Prefs* prefs = theController->Prefs();
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  bool const bwav = save != nullptr && theQD6->IsMountedAudioVolume(save->VolumeID()) != 0 &&
                    save->IsNativeBWAV();
  bool const convert = prefs != nullptr && prefs->ConvertOnUnmount() != 0;
  bool const bwavWarning = bwav && convert;
  bool portable = mode != 0 && !bwav;
  if (mode == 0 && !bwav && convert) {
    int const answer = ConfirmCC("MAKE PORTABLE?", 0, "NO", "YES");
    if (answer == -1) return Complete();
    if (answer == 1) portable = true;
  }
  ::System* system = theController->System();
  bool const over99 = system != nullptr && system->Projects()->LastDefinedProject() > 99;
  if (portable && over99) {
    int answer = 0;
    ShowAndWait(new WarningDialog("PROJ>99:USE ONLY", "IN 3.30 OR ABOVE", &answer, 0));
    if (answer == -1) return Complete();
    answer = 0;
    ShowAndWait(new WarningDialog(" MAY LOSE AUDIO ", "IN 3.26 OR BELOW", &answer, 0));
    if (answer == -1) return Complete();
  }
  // The older software's network set-up (a script, refused unless allowed).
  if ((mode & 2) != 0) RTXSystem::SetNetCommand(1);
  {
    BlinkOpBlock busy(this, "  SAVING STATE  ");
    theController->Shutdown(&busy, (portable ? 1 : 0) | 0x8000, 0, 1);
  }
  if (portable && over99) ShowAndWait(new MessageDialog("PROJ>99:USE ONLY", "IN 3.30 OR ABOVE", 0));
  if (bwavWarning) ShowAndWait(new MessageDialog("DON'T USE A BWAV", "DISK PRE-3.35   ", 0));
  CursorOff();
  Push(new LoopForeverDialog(final1, final2, PopLevels() + 1));
  return Continue();
}

// ---- desktop and key map ---------------------------------------------------------

int RestartDesktopDialog::Accept() {
  if (Value() == 1) RTXSystem::RestartDesktopCommand();
  return Dialog::Accept();
}

namespace {
constexpr unsigned long kAdatLinkTypeII = 0x112ADA36;
}

int AdatLinkTypeDialog::InitialValue() { return T31_adatLinkType == kAdatLinkTypeII ? 1 : 0; }

int AdatLinkTypeDialog::Accept() {
  unsigned long const type = Value() == 1 ? kAdatLinkTypeII : 0;
  if (type == T31_adatLinkType) return Dialog::Accept();
  RunMessageDialog("CHECK INSTALL", "INSTRUCTIONS  ->");
  char line[17];
  std::snprintf(line, sizeof line, "TYPE %s:", type == kAdatLinkTypeII ? "II" : "I");
  if (Confirm("ARE YOU SURE?", line, 0, "NO", "YES") != 1) return Dialog::Accept();
  MORVU_StoreStartupSetting("adatlink_type", static_cast<int32_t>(type));
  T31_adatLinkType = type;
  return Message("REBOOT TO ENABLE", "ADATLINK CHANGES", 1);
}

void CustomKeymapDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "CUSTOM KEY MAP:"));
  int const stored = theController->Prefs()->CustomKeymap();
  int const option = stored >= 0 && stored <= 3 ? 3 - stored : 3;
  value = AddChoice(nullptr, "&MCI TRANS + LOC &MCI LOCATOR     &MCI TRANSPORT   &STANDARD        ",
                    option);
}

int CustomKeymapDialog::Accept() {
  int const map = 3 - value->Value();
  theController->Prefs()->CustomKeymap(map);
  REMBUS_CustomKeymap(map);
  theController->DirtyState(4);
  return Dialog::Accept();
}
