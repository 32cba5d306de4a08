// The network records' working copies, the bases of their screens and the server login.
#include "dialog/frame/ServerLogin.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Controller.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "file/filelib/host/NetInterface.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"

namespace {

NetInterface* LiveInterface() {
  return theFileSystem != nullptr ? theFileSystem->NetSettings() : nullptr;
}
NetServer* LiveServer() {
  if (theFileSystem == nullptr) return nullptr;
  NetVolume* volume = theFileSystem->NetVolume(0);
  return volume != nullptr ? volume->Server() : nullptr;
}

// Trailing blanks off (the text fields pad to their width).
std::string Trimmed(char const* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

void M_StoreNetText(char* field, char const* text) {
  std::snprintf(field, NetInterface::kTextSize, "%s", Trimmed(text).c_str());
}

namespace {

char* Writable(std::string const& s) {
  static std::string held;
  held = s;
  return held.data();
}

}  // namespace

// ---- the working copies ---------------------------------------------------------------

NetInterface& M_NetInterfaceCopy() {
  static NetInterface copy;
  return copy;
}

NetServer& M_NetServerCopy() {
  static NetServer copy;
  return copy;
}

void M_GetNetInterface(int* loaded) {
  NetInterface& copy = M_NetInterfaceCopy();
  if (copy.ValidDataFlag() == 1) return;
  if (NetInterface* live = LiveInterface()) copy = *live;
  M_StoreNetText(copy.MachineName(), P()->NetworkMachineName());
  copy.ValidDataFlag(1);
  copy.LocalUserPasswordChangedFlag(0);
  copy.MountChainSetupLocalFlag(0);
  copy.ChangedFlag(0);
  if (loaded != nullptr) *loaded = 1;
}

void M_GetNetServer(int* loaded) {
  NetServer& copy = M_NetServerCopy();
  if (copy.ValidDataFlag() == 1) return;
  if (NetServer* live = LiveServer()) copy = *live;
  copy.ValidDataFlag(1);
  copy.MountChainSetupServerFlag(0);
  copy.MountChainSetupServerID(0);
  copy.ChangedFlag(0);
  if (loaded != nullptr) *loaded = 1;
}

unsigned M_NetCopyRule(unsigned code, int loaded, std::function<void()> const& copyChanges) {
  if (code == Buttons::MENUESC_FP || code == Buttons::MENUPREV) {
    copyChanges();
    if (loaded == 1) code = Buttons::CANCEL;
  }
  if (code == Buttons::CANCEL) M_ResetNetInterface();
  return code;
}

void M_ResetNetInterface() {
  M_NetInterfaceCopy().ValidDataFlag(0);
  M_NetServerCopy().ValidDataFlag(0);
}

int M_SetNetInterface() {
  NetInterface& copy = M_NetInterfaceCopy();
  if (copy.ValidDataFlag() == 1) P()->NetworkMachineName(copy.MachineName());
  NetInterface* live = LiveInterface();
  if (live == nullptr) return -1;
  *live = copy;
  return live->SaveInterfaceData();
}

int M_SetNetServer() {
  NetServer& copy = M_NetServerCopy();
  if (copy.ValidDataFlag() == 1) {
    P()->NetworkTransferProtocolFlag(copy.Protocol());
    P()->NetworkServerIP(copy.ServerIP() != nullptr ? copy.ServerIP() : "");
    P()->NetworkClientWorkgroup(copy.ClientWorkgroup() != nullptr ? copy.ClientWorkgroup() : "");
    P()->NetworkServerName(copy.ServerName() != nullptr ? copy.ServerName() : "");
    P()->NetworkServerShare(copy.ServerShare() != nullptr ? copy.ServerShare() : "");
  }
  // A new server wants a new login.
  copy.ValidUserLoginFlag(0);
  if (NetServer* live = LiveServer()) *live = copy;
  return 0;
}

int M_SetNetServerLogin() {
  NetServer& copy = M_NetServerCopy();
  copy.ValidUserLoginFlag(1);
  NetServer* live = LiveServer();
  if (live == nullptr) return 0;
  live->ServerUserName(Writable(copy.ServerUserName() != nullptr ? copy.ServerUserName() : ""));
  live->ServerUserPassword(
      Writable(copy.ServerUserPassword() != nullptr ? copy.ServerUserPassword() : ""));
  live->ValidUserLoginFlag(1);
  Writable("");  // the password's copy does not linger
  return 0;
}

// ---- the bases ----------------------------------------------------------------------------

void IPAddrDialog::Load(int const* from) {
  for (int i = 0; i < 4; i++) octets[i] = from != nullptr ? from[i] : 0;
}

void IPAddrDialog::AddFields() {
  AddField(new StaticField(0, 0, 1, " xxx.xxx.xxx.xxx"));
  for (int i = 0; i < 4; i++) {
    octetFields[i] = new NumericField(i + 1, 1 + 4 * i, 1, 3, octets[3 - i], 0, 255, 1, 0);
    AddField(octetFields[i]);
  }
}

int IPAddrDialog::ButtonPress(unsigned code) {
  if ((code == Buttons::MENUESC_FP || code == Buttons::MENUPREV) && loadedWorkingCopy == 0)
    Printf("IPAddrDialog::ButtonPress() MenuPrev. Keep data.");
  if (code == Buttons::CANCEL) Printf("IPAddrDialog::ButtonPress() Cancel. Discard data.\n");
  return NetworkSettingDialog::ButtonPress(code);
}

int IPAddrDialog::Accept() {
  Printf("IPAddrDialog::Accept() Discard data.\n");
  return NetworkSettingDialog::Accept();
}

int IPAddrDialog::CheckIPAddr() const {
  for (NumericField* f : octetFields)
    if (f == nullptr || f->Value() < 0 || f->Value() > 255) return -1;
  return 0;
}

int IPAddrDialog::Changed() {
  int changed = 0;
  for (int i = 0; i < 4; i++) {
    int const v = octetFields[i] != nullptr ? static_cast<int>(octetFields[i]->Value()) : 0;
    if (octets[3 - i] != v) changed = 1;
    octets[3 - i] = v;
  }
  return changed;
}

void NetworkNameDialog::AddNameFields(char const* title) {
  AddField(new StaticField(0, 0, 0, title));
  nameField = new TextField(1, 0, 1, 16, lastText);
  AddField(nameField);
}

void NetworkNameDialog::Load(char const* from) {
  std::snprintf(lastText, sizeof lastText, "%s", from != nullptr ? from : "");
}

char const* NetworkNameDialog::Text() const {
  return nameField != nullptr ? nameField->Text() : "";
}

void NetworkNameDialog::TrimName() {
  if (nameField != nullptr) nameField->Text(Trimmed(nameField->Text()).c_str());
}

int NetworkNameDialog::Changed() {
  std::string const now = Trimmed(Text());
  int const changed = now != lastText ? 1 : 0;
  std::snprintf(lastText, sizeof lastText, "%s", now.c_str());
  return changed;
}

void NetworkPasswordDialog::AddPasswordFields(char const* title) {
  AddField(new StaticField(0, 0, 0, title));
  nameField = new PasswordTextField(1, 0, 1, 16, lastText);
  AddField(nameField);
}

char const* NetworkPasswordDialog::Text() const {
  return nameField != nullptr ? nameField->Text() : "";
}

// An empty password always counts as a change.
int NetworkPasswordDialog::Changed() {
  std::string const now = Text();
  int const changed = now != lastText || now.empty() ? 1 : 0;
  std::snprintf(lastText, sizeof lastText, "%s", now.c_str());
  return changed;
}

// ---- the server login -------------------------------------------------------------------------

void NetworkServerUserNameBaseDialog::Initialize() {
  M_GetNetServer(&loadedWorkingCopy);
  Load(M_NetServerCopy().TempServerUserName());
  FieldDialog::Initialize();
}
void NetworkServerUserNameBaseDialog::AddFields() { AddNameFields("USER NAME:"); }
void NetworkServerUserNameBaseDialog::CopyChanges() {
  if (Changed() == 0) return;
  NetServer& copy = M_NetServerCopy();
  copy.OrChangedFlag(1);
  copy.TempServerUserName(lastText);
  copy.ServerUserName(lastText);
}
int NetworkServerUserNameBaseDialog::Accept() {
  TrimName();
  CopyChanges();
  return Complete();
}

void NetworkServerUserPasswordBaseDialog::Initialize() {
  M_GetNetServer(&loadedWorkingCopy);
  std::snprintf(lastText, sizeof lastText, "%s", M_NetServerCopy().TempServerUserPassword());
  FieldDialog::Initialize();
}
void NetworkServerUserPasswordBaseDialog::AddFields() { AddPasswordFields("USER PASSWORD:"); }
void NetworkServerUserPasswordBaseDialog::CopyChanges() {
  if (Changed() == 0) return;
  NetServer& copy = M_NetServerCopy();
  copy.OrChangedFlag(1);
  copy.TempServerUserPassword(lastText);
  copy.ServerUserPassword(lastText);
  copy.ServerUserName(Writable(copy.TempServerUserName()));
}
int NetworkServerUserPasswordBaseDialog::Accept() {
  CopyChanges();
  std::memset(lastText, 0, sizeof lastText);
  mountResult = 0;
  if (M_NetServerCopy().ChangedFlag() != 0) {
    M_SetNetServerLogin();
    BlinkOpBlock busy(this, "    MOUNTING    ");
    mountResult = theFileSystem != nullptr ? theFileSystem->MountNetVolume(0) : -1;
  }
  M_ResetNetInterface();
  // The typed password does not stay in the copy once the live record has it.
  M_NetServerCopy().TempServerUserPassword(Writable(""));
  M_NetServerCopy().ServerUserPassword(Writable(""));
  return NetworkPasswordDialog::Accept();
}
int NetworkServerUserPasswordBaseDialog::MessageMountErr() {
  switch (mountResult) {
    case kNetServerUnreachable: return Message(" SERVER IP ADDR", "   IS INVALID", 1);
    case kNetServerNotConfigured: return Message("  ENTER SERVER", "  PREFS FIRST", 1);
    case kNetNoValidLogin: return Message("USER NAME/PASSWD", "   IS INVALID", 1);
    default: return Message(" NETWORK DRIVE", "  NOT MOUNTED  ", 1);
  }
}

bool NetworkDriveMounted(Dialog* step, Dialog* (*login)(int popLevels), int* result,
                         int messagePop) {
  int rc = 0;
  {
    BlinkOpBlock busy(step, "    MOUNTING    ");
    rc = theFileSystem->MountNetVolume(0);
  }
  if (rc == 0) return true;
  if (rc == -10000) {
    *result = step->Message(" SERVER IP ADDR", "   IS INVALID", messagePop);
  } else {
    Push(login(step->PopLevels() + 1));
    *result = step->Continue();
  }
  return false;
}

int NetworkServerUserPasswordBaseDialog::EndOfChain(NextScreen next) {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(next(theFileSystem->NetExplr(serverIndex), PopLevels() + 1));
  return Continue();
}
