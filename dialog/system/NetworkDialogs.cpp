// The network settings: working copies of the interface and server records the screens edit.
#include "dialog/archive/ArchiveDialogs.h"
#include "dialog/system/NetworkDialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Controller.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "dialog/edit/ProjNotesDialogs.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/system/EmailDialogs.h"
#include "dialog/system/SoftwareUpdate.h"
#include "file/filelib/host/NetInterface.h"
#include "file/filelib/host/NetServer.h"
#include "file/filelib/host/NetVolume.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"

char const* DIALOG_NetCtrlName = "NETWORK CONTROL";
char const* DIALOG_TCPServerName = "TCP SERVER";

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

void Store(char* field, char const* text) {
  std::snprintf(field, NetInterface::kTextSize, "%s", Trimmed(text).c_str());
}

char* Writable(std::string const& s) {
  static std::string held;
  held = s;
  return held.data();
}

// The end of a chain: the save question when something changed, else the
// copies go and the chain closes.
int FinishChain(Dialog* dialog, bool interface) {
  int const changed =
      interface ? M_NetInterfaceCopy().ChangedFlag() : M_NetServerCopy().ChangedFlag();
  if (changed != 0) {
    if (interface)
      Push(new SaveInterfaceChangesDialog(dialog->PopLevels() + 1));
    else
      Push(new SaveServerChangesDialog(dialog->PopLevels() + 1));
    return dialog->Continue();
  }
  M_ResetNetInterface();
  return dialog->Dialog::Accept();
}

// The working-copy key rule of the four bases: MENU keys copy the edits
// first; in the dialog that loaded the copy they leave the chain as CANCEL.
unsigned CopyRule(unsigned code, int loaded, void (*copy)(void*), void* self) {
  if (code == Buttons::MENUESC_FP || code == Buttons::MENUPREV) {
    copy(self);
    if (loaded == 1) code = Buttons::CANCEL;
  }
  if (code == Buttons::CANCEL) M_ResetNetInterface();
  return code;
}

}  // namespace

Dialog* NewNetworkFtpEnabledDialog(int popLevels) { return new NetworkFtpEnabledDialog(popLevels); }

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
  Store(copy.MachineName(), P()->NetworkMachineName());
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
  code = CopyRule(
      code, loadedWorkingCopy, [](void* d) { static_cast<IPAddrDialog*>(d)->CopyChanges(); }, this);
  return FieldDialog::ButtonPress(code);
}

int IPAddrDialog::Accept() {
  Printf("IPAddrDialog::Accept() Discard data.\n");
  M_ResetNetInterface();
  return Dialog::Accept();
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

int NetworkNameDialog::ButtonPress(unsigned code) {
  code = CopyRule(
      code, loadedWorkingCopy, [](void* d) { static_cast<NetworkNameDialog*>(d)->CopyChanges(); },
      this);
  return FieldDialog::ButtonPress(code);
}

int NetworkNameDialog::Accept() {
  M_ResetNetInterface();
  return Dialog::Accept();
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

int NetworkPasswordDialog::ButtonPress(unsigned code) {
  code = CopyRule(
      code, loadedWorkingCopy,
      [](void* d) { static_cast<NetworkPasswordDialog*>(d)->CopyChanges(); }, this);
  return FieldDialog::ButtonPress(code);
}

int NetworkPasswordDialog::Accept() {
  M_ResetNetInterface();
  return Dialog::Accept();
}

// An empty password always counts as a change.
int NetworkPasswordDialog::Changed() {
  std::string const now = Text();
  int const changed = now != lastText || now.empty() ? 1 : 0;
  std::snprintf(lastText, sizeof lastText, "%s", now.c_str());
  return changed;
}

int NetworkSelectionDialog::ButtonPress(unsigned code) {
  code = CopyRule(
      code, loadedWorkingCopy,
      [](void* d) { static_cast<NetworkSelectionDialog*>(d)->CopyChanges(); }, this);
  return SelectionDialog::ButtonPress(code);
}

int NetworkSelectionDialog::Accept() {
  M_ResetNetInterface();
  return Dialog::Accept();
}

int SaveInterfaceChangesDialog::Accept() {
  bool const yes = Value() == 1;
  int result = 0;
  if (yes) {
    result = M_SetNetInterface();
    P()->NetworkInterfaceConfiguredFlag(1);
    theController->DirtyState(4);
    if (result == 0) {
      BlinkOpBlock busy(this, nullptr);
      theController->Stop();
      theController->SaveState(0);
    }
  }
  M_ResetNetInterface();
  if (result != 0) return Message("ERROR SAVING", "NETWORK FILE", 1);
  if (yes) return Message("REBOOT TO ENABLE", "NETWORK CHANGES", 1);
  return Dialog::Accept();
}

int SaveServerChangesDialog::Accept() {
  bool const yes = Value() == 1;
  int const chainFlag = M_NetServerCopy().MountChainSetupServerFlag();
  int const chainID = M_NetServerCopy().MountChainSetupServerID();
  if (yes) {
    M_SetNetServer();
    P()->NetworkServerConfiguredFlag(1);
    theController->DirtyState(4);
    BlinkOpBlock busy(this, nullptr);
    theController->Stop();
    theController->SaveState(0);
  }
  M_ResetNetInterface();
  if (!yes) return Dialog::Accept();
  if (theFileSystem != nullptr && theFileSystem->IsNetVolumeMounted(0)) {
    BlinkOpBlock busy(this, "   UNMOUNTING   ");
    theFileSystem->UnMountNetVolume(0);
  }
  if (theFileSystem != nullptr && theFileSystem->IsNetVolumeMounted(0))
    return Message("REBOOT TO ENABLE", "NETWORK CHANGES", 1);
  if (chainFlag != 0) {
    Push(new NetworkServerUserNameDialog(chainID, PopLevels() + 1));
    return Continue();
  }
  return Dialog::Accept();
}

// ---- the interface chain ------------------------------------------------------------------

#define MORVU_NAME_STEP(Name, Title, Field, Next)  \
  void Name::Initialize() {                        \
    M_GetNetInterface(&loadedWorkingCopy);         \
    Load(M_NetInterfaceCopy().Field());            \
    FieldDialog::Initialize();                     \
  }                                                \
  void Name::AddFields() { AddNameFields(Title); } \
  void Name::CopyChanges() {                       \
    M_NetInterfaceCopy().OrChangedFlag(Changed()); \
    Store(M_NetInterfaceCopy().Field(), lastText); \
  }                                                \
  int Name::Accept() {                             \
    TrimName();                                    \
    CopyChanges();                                 \
    Push(new Next(PopLevels() + 1));               \
    return Continue();                             \
  }

MORVU_NAME_STEP(NetworkMachineNameDialog, "MACHINE NAME:", MachineName, NetworkHostNameDialog)
MORVU_NAME_STEP(NetworkDomainNameDialog, "DNS DOMAIN NAME:", DomainName, NetworkPrimaryDNSDialog)
MORVU_NAME_STEP(NetworkLocalUserNameDialog, "FTP LOGIN NAME:", LocalUserName,
                NetworkLocalUserPasswordDialog)

void NetworkHostNameDialog::Initialize() {
  M_GetNetInterface(&loadedWorkingCopy);
  Load(M_NetInterfaceCopy().HostName());
  FieldDialog::Initialize();
}
void NetworkHostNameDialog::AddFields() { AddNameFields("HOST NAME:"); }
void NetworkHostNameDialog::CopyChanges() {
  M_NetInterfaceCopy().OrChangedFlag(Changed());
  Store(M_NetInterfaceCopy().HostName(), lastText);
}
int NetworkHostNameDialog::ButtonPress(unsigned code) {
  if ((code == Buttons::MENUESC_FP || code == Buttons::MENUPREV) && loadedWorkingCopy == 0)
    Printf("HostNameDialog::ButtonPress() MenuPrev. Keep data.");
  return NetworkNameDialog::ButtonPress(code);
}
int NetworkHostNameDialog::Accept() {
  TrimName();
  CopyChanges();
  Push(new NetworkDHCPEnabledDialog(PopLevels() + 1));
  return Continue();
}

void NetworkLocalUserPasswordDialog::Initialize() {
  M_GetNetInterface(&loadedWorkingCopy);
  // The stored password is a hash: the field starts empty.
  lastText[0] = '\0';
  FieldDialog::Initialize();
}
void NetworkLocalUserPasswordDialog::AddFields() { AddPasswordFields("FTP PASSWORD:"); }
void NetworkLocalUserPasswordDialog::CopyChanges() {
  NetInterface& copy = M_NetInterfaceCopy();
  copy.LocalUserPasswordChangedFlag(copy.LocalUserPasswordChangedFlag() | Changed());
  copy.OrChangedFlag(copy.LocalUserPasswordChangedFlag());
  std::snprintf(copy.LocalUserPassword(), NetInterface::kTextSize, "%.16s", lastText);
}
int NetworkLocalUserPasswordDialog::Accept() {
  CopyChanges();
  std::memset(lastText, 0, sizeof lastText);
  return FinishChain(this, true);
}

#define MORVU_ADDRESS_STEP(Name, Title, Field, Next)                           \
  void Name::Initialize() {                                                    \
    M_GetNetInterface(&loadedWorkingCopy);                                     \
    Load(M_NetInterfaceCopy().Field());                                        \
    FieldDialog::Initialize();                                                 \
  }                                                                            \
  void Name::AddFields() {                                                     \
    AddField(new StaticField(0, 0, 0, Title));                                 \
    IPAddrDialog::AddFields();                                                 \
  }                                                                            \
  void Name::CopyChanges() {                                                   \
    M_NetInterfaceCopy().OrChangedFlag(Changed());                             \
    for (int i = 0; i < 4; i++) M_NetInterfaceCopy().Field()[i] = octets[i];   \
  }                                                                            \
  int Name::Accept() {                                                         \
    if (CheckIPAddr() != 0) return Message("    INVALID", "   IP ADDRESS", 0); \
    CopyChanges();                                                             \
    Push(Next);                                                                \
    return Continue();                                                         \
  }

MORVU_ADDRESS_STEP(NetworkLocalIPDialog, "LOCAL IP ADDRESS", LocalIPOctet,
                   new NetworkSubnetMaskDialog(PopLevels() + 1))
MORVU_ADDRESS_STEP(NetworkSubnetMaskDialog, "SUBNET MASK:", SubnetMaskOctet,
                   new NetworkGatewayDialog(PopLevels() + 1))
MORVU_ADDRESS_STEP(NetworkGatewayDialog, "GATEWAY:", GatewayOctet,
                   new NetworkPrimaryDNSDialog(PopLevels() + 1))
MORVU_ADDRESS_STEP(NetworkPrimaryDNSDialog, "PRIMARY DNS:", PrimaryDNSOctet,
                   new NetworkSecondaryDNSDialog(PopLevels() + 1))
MORVU_ADDRESS_STEP(NetworkSecondaryDNSDialog, "SECONDARY DNS:", SecondaryDNSOctet,
                   new NetworkMailServerDialog(PopLevels() + 1))

char* NetworkDHCPEnabledDialog::FormatString() {
  static char text[] = "DHCP SERVER:\n&DISABLED &ENABLED";
  return text;
}
int NetworkDHCPEnabledDialog::InitialValue() {
  M_GetNetInterface(&loadedWorkingCopy);
  return std::strcmp(M_NetInterfaceCopy().DHCPEnabled(), "1") == 0 ? 1 : 0;
}
void NetworkDHCPEnabledDialog::CopyChanges() {
  char* stored = M_NetInterfaceCopy().DHCPEnabled();
  int const was = std::strcmp(stored, "1") == 0 ? 1 : 0;
  M_NetInterfaceCopy().OrChangedFlag(Value() != was ? 1 : 0);
  std::snprintf(stored, NetInterface::kTextSize, "%s", Value() == 1 ? "1" : "0");
}
int NetworkDHCPEnabledDialog::Accept() {
  CopyChanges();
  if (Value() == 1) {
    MAINDIAL_InterfaceFlag(0);
    Push(new NetworkMailServerDialog(PopLevels() + 1));
  } else {
    MAINDIAL_InterfaceFlag(1);
    Push(new NetworkLocalIPDialog(PopLevels() + 1));
  }
  return Continue();
}

char* NetworkFtpEnabledDialog::FormatString() {
  static char text[] = "FTP SERVER:\n&DISABLED &ENABLED";
  return text;
}
int NetworkFtpEnabledDialog::InitialValue() {
  M_GetNetInterface(&loadedWorkingCopy);
  return std::strcmp(M_NetInterfaceCopy().FTPEnabled(), "1") == 0 ? 1 : 0;
}
void NetworkFtpEnabledDialog::CopyChanges() {
  char* stored = M_NetInterfaceCopy().FTPEnabled();
  int const was = std::strcmp(stored, "1") == 0 ? 1 : 0;
  M_NetInterfaceCopy().OrChangedFlag(Value() != was ? 1 : 0);
  std::snprintf(stored, NetInterface::kTextSize, "%s", Value() == 1 ? "1" : "0");
}
int NetworkFtpEnabledDialog::Accept() {
  CopyChanges();
  if (Value() == 1) {
    MAINDIAL_FtpFlag(1);
    Push(new NetworkLocalUserNameDialog(PopLevels() + 1));
    return Continue();
  }
  MAINDIAL_FtpFlag(0);
  return FinishChain(this, true);
}

// ---- the server chain ----------------------------------------------------------------------

int NetworkTransferProtocolDialog::InitialValue() {
  int notOwned = 0;  // this dialog never owns the copy
  M_GetNetServer(&notOwned);
  protocol = P()->NetworkTransferProtocolFlag() != 0 ? 1 : 0;
  return protocol;
}
int NetworkTransferProtocolDialog::Changed() {
  protocol = Value();
  return protocol != (P()->NetworkTransferProtocolFlag() != 0 ? 1 : 0) ? 1 : 0;
}
void NetworkTransferProtocolDialog::CopyChanges() {
  M_NetServerCopy().OrChangedFlag(Changed());
  M_NetServerCopy().Protocol(protocol);
}
int NetworkTransferProtocolDialog::Accept() {
  MAINDIAL_CifsFlag(Value() == 0 ? 1 : 0);
  CopyChanges();
  Push(new NetworkServerIPDialog(PopLevels() + 1));
  return Continue();
}

void NetworkServerIPDialog::Initialize() {
  M_GetNetServer(&loadedWorkingCopy);
  M_NetServerCopy().ServerIPOctet(octets);
  FieldDialog::Initialize();
}
void NetworkServerIPDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SERVER IP ADDR:"));
  IPAddrDialog::AddFields();
}
void NetworkServerIPDialog::CopyChanges() {
  M_NetServerCopy().OrChangedFlag(Changed());
  M_NetServerCopy().ServerIP(octets);
}
int NetworkServerIPDialog::Accept() {
  if (CheckIPAddr() != 0) return Message("    INVALID", "   IP ADDRESS", 0);
  CopyChanges();
  Push(new NetworkServerNameDialog(PopLevels() + 1));
  return Continue();
}

#define MORVU_SERVER_NAME_STEP(Name, Title, Field) \
  void Name::Initialize() {                        \
    M_GetNetServer(&loadedWorkingCopy);            \
    Load(M_NetServerCopy().Field());               \
    FieldDialog::Initialize();                     \
  }                                                \
  void Name::AddFields() { AddNameFields(Title); } \
  void Name::CopyChanges() {                       \
    M_NetServerCopy().OrChangedFlag(Changed());    \
    M_NetServerCopy().Field(lastText);             \
  }

MORVU_SERVER_NAME_STEP(NetworkServerNameDialog, "SERVER NAME:", ServerName)
MORVU_SERVER_NAME_STEP(NetworkServerShareDialog, "SERVER SHARE:", ServerShare)
MORVU_SERVER_NAME_STEP(NetworkClientWorkgroupDialog, "CLIENT WORKGROUP", ClientWorkgroup)

int NetworkServerNameDialog::Accept() {
  TrimName();
  CopyChanges();
  if (M_NetServerCopy().Protocol() == 0) {
    Push(new NetworkServerShareDialog(PopLevels() + 1));
    return Continue();
  }
  return FinishChain(this, false);
}
int NetworkServerShareDialog::Accept() {
  TrimName();
  CopyChanges();
  Push(new NetworkClientWorkgroupDialog(PopLevels() + 1));
  return Continue();
}
int NetworkClientWorkgroupDialog::Accept() {
  TrimName();
  CopyChanges();
  return FinishChain(this, false);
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

int NetworkServerUserPasswordBaseDialog::EndOfChain(NextScreen next) {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(next(theFileSystem->NetExplr(serverIndex), PopLevels() + 1));
  return Continue();
}

// The pairs that end in a picker: the user name opens the password step,
// whose login and mount open the operation's next screen.
#define MORVU_SERVER_LOGIN_PAIR_STEPS(Prefix, next)                               \
  int Prefix##UserNameDialog::Accept() {                                          \
    NetworkServerUserNameBaseDialog::Accept();                                    \
    Push(new Prefix##UserPasswordDialog(serverIndex, PopLevels() + 1));           \
    return Continue();                                                            \
  }                                                                               \
  int Prefix##UserPasswordDialog::Accept() {                                      \
    return EndOfChain([](MoDirExplorer* explorer, int pop) -> Dialog* { next; }); \
  }

MORVU_SERVER_LOGIN_PAIR_STEPS(ServerExport,
                              return new ExportExploreDirDialog(explorer, pop, true, true))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerImport, return new ImportExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerBrowseFile, explorer->DeviceID(FileSystem::kNetworkID);
                              explorer->DeviceName("N");
                              return new BrowseFileDialog(explorer, pop, true, true))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerMakeImage, return new MakeImageExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerBurn, return new BurnExploreDirDialog(explorer, pop))
MORVU_SERVER_LOGIN_PAIR_STEPS(ServerSaveCFTRecoveryFiles,
                              return new SaveCFTExploreDirDialog(explorer, pop))

int NetworkServerUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new NetworkServerUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int NetworkServerUserPasswordDialog::Accept() {
  int const before = theFileSystem != nullptr ? theFileSystem->NumNetVolumesMounted() : 0;
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  int const after = theFileSystem != nullptr ? theFileSystem->NumNetVolumesMounted() : 0;
  int const n = after - before;
  char line0[24], line1[24];
  std::snprintf(line0, sizeof line0, "   %d NETWORK", n);
  std::snprintf(line1, sizeof line1, " DRIVE%s MOUNTED", n == 1 ? "" : "S");
  return Message(line0, line1, 1);
}

int ServerUpdateSoftwareUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerUpdateSoftwareUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerUpdateSoftwareUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  if (FieldDialog* picker = MORVU_UpdateFilePicker(FileSystem::kNetworkID, PopLevels() + 1))
    Push(picker);
  return Continue();
}

int ServerExportTemplatesUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerExportTemplatesUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerExportTemplatesUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(new ExportTemplatesExploreDirDialog(theFileSystem->NetExplr(0), PopLevels() + 1));
  return Continue();
}

int ServerBackupUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerBackupUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerBackupUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(new BackupExploreDirDialog(theFileSystem->NetExplr(0), PopLevels() + 1));
  return Continue();
}

int ServerRestoreUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerRestoreUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerRestoreUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(new RestoreExploreDirDialog(theFileSystem->NetExplr(0), PopLevels() + 1));
  return Continue();
}

int ServerDiscardFileUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerDiscardFileUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerDiscardFileUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(new DiscardFileExploreDirDialog(theFileSystem->NetExplr(0), PopLevels() + 1));
  return Continue();
}

int ServerSalvageFileUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerSalvageFileUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerSalvageFileUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(new SalvageFileExploreDirDialog(theFileSystem->NetExplr(0), PopLevels() + 1));
  return Continue();
}

int ServerSaveDebugUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerSaveDebugUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerSaveDebugUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(new SaveDebugExploreDirDialog(theFileSystem->NetExplr(0), PopLevels() + 1));
  return Continue();
}

int ServerProjNotesUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerProjNotesUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerProjNotesUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(new ProjNotesExploreDirDialog(theFileSystem->NetExplr(0), PopLevels() + 1));
  return Continue();
}

int ServerImportProjectTemplatesUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerImportProjectTemplatesUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerImportProjectTemplatesUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(new ImportProjectTemplatesExploreDirDialog(theFileSystem->NetExplr(0), PopLevels() + 1));
  return Continue();
}

int ServerImportFileNameTemplatesUserNameDialog::Accept() {
  NetworkServerUserNameBaseDialog::Accept();
  Push(new ServerImportFileNameTemplatesUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerImportFileNameTemplatesUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  Push(new ImportFileNameTemplatesExploreDirDialog(theFileSystem->NetExplr(0), PopLevels() + 1));
  return Continue();
}

char* NetworkMountServerDialog::FormatString() {
  M_NetServerCopy().MountChainSetupServerID(0);
  serverIndex = 0;
  bool const mounted = theFileSystem != nullptr && theFileSystem->IsNetVolumeMounted(serverIndex);
  offerMount = mounted ? 0 : 1;
  std::snprintf(text, sizeof text, "%s NETWORK\nDRIVE:  &NO  &YES", mounted ? "UNMOUNT" : "MOUNT");
  return text;
}
int NetworkMountServerDialog::InitialValue() {
  M_GetNetInterface(&loadedWorkingCopy);
  return 1;
}
int NetworkMountServerDialog::Accept() {
  CopyChanges();
  if (Value() == 0) return NetworkSelectionDialog::Accept();
  if (offerMount == 1) {
    if (P()->NetworkInterfaceConfiguredFlag() == 0)
      M_NetInterfaceCopy().MountChainSetupLocalFlag(1);
    if (P()->NetworkServerConfiguredFlag() == 0) M_NetServerCopy().MountChainSetupServerFlag(1);
    if (M_NetInterfaceCopy().MountChainSetupLocalFlag() != 0)
      Push(new NetworkLocalIPDialog(PopLevels() + 1));
    else if (M_NetServerCopy().MountChainSetupServerFlag() != 0)
      Push(new NetworkServerIPDialog(PopLevels() + 1));
    else
      Push(new NetworkServerUserNameDialog(serverIndex, PopLevels() + 1));
    return Continue();
  }
  if (theFileSystem == nullptr || theFileSystem->NumNetVolumesMounted() == 0)
    return Message("   NO NETWORK", " DRIVES MOUNTED", 1);
  {
    BlinkOpBlock busy(this, "   UNMOUNTING   ");
    theFileSystem->UnMountNetVolume(0);
  }
  if (theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("COULDN'T UNMOUNT", " NETWORK DRIVE", 1);
  return Message(" NETWORK DRIVE", "   UNMOUNTED", 1);
}

// ---- network control, TCP server and ping --------------------------------------------------

int NetworkControlEnabledDialog::InitialValue() { return P()->NetworkControlFlag() != 0 ? 1 : 0; }

int NetworkControlEnabledDialog::Accept() {
  int const choice = Value();
  int const result = theController->NetworkLinkFlag(choice, 0);
  if (result != 0) {
    P()->NetworkControlFlag(0);
    {
      BlinkOpBlock busy(this, nullptr);
      theController->DirtyState(4);
    }
    if (result == 43) return Message("ALREADY A", "MORVULINK SLAVE!", 1);
    return Message("NETLINK ERROR", 0, 1);
  }
  P()->NetworkControlFlag(choice);
  {
    BlinkOpBlock busy(this, nullptr);
    theController->DirtyState(4);
    char line0[24], line1[24];
    std::snprintf(line0, sizeof line0, "%s", DIALOG_NetCtrlName);
    if (choice == 1)
      std::snprintf(line1, sizeof line1, "SLAVE ID = %d", P()->MorvuLinkID());
    else
      std::snprintf(line1, sizeof line1, "SLAVE DISABLED");
    Push(new MessageTimeoutDialog(line0, line1, PopLevels() + 1, 40));
  }
  Printf("NetworkControlFlag = %d", P()->NetworkControlFlag());
  return Continue();
}

int NetworkTCPServerEnableDialog::InitialValue() {
  return P()->NetworkTCPClientServerFlag() != 0 ? 1 : 0;
}

int NetworkTCPServerEnableDialog::Accept() {
  int const choice = Value();
  int const result = theController->TCPNetworkLinkFlag(choice);
  if (result != 0) {
    P()->NetworkTCPClientServerFlag(0);
    {
      BlinkOpBlock busy(this, nullptr);
      theController->DirtyState(4);
    }
    return Message("NETLINK ERROR", 0, 1);
  }
  P()->NetworkTCPClientServerFlag(choice);
  {
    BlinkOpBlock busy(this, nullptr);
    theController->DirtyState(4);
    char line0[24], line1[24];
    std::snprintf(line0, sizeof line0, "MORVU %s", DIALOG_TCPServerName);
    if (choice == 1)
      std::snprintf(line1, sizeof line1, "ENABLED (ID=%2d)", P()->MorvuLinkID());
    else
      std::snprintf(line1, sizeof line1, "DISABLED");
    Push(new MessageTimeoutDialog(line0, line1, PopLevels() + 1, 40));
  }
  Printf("NetworkTCPClientServerFlag = %d", P()->NetworkTCPClientServerFlag());
  return Continue();
}

void PingDialog::Initialize() {
  M_GetNetServer(&loadedWorkingCopy);
  M_NetServerCopy().ServerIPOctet(octets);
  FieldDialog::Initialize();
}

void PingDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "PING IP ADDRESS:"));
  IPAddrDialog::AddFields();
}

int PingDialog::Accept() {
  if (CheckIPAddr() != 0) return Message("    INVALID", "   IP ADDRESS", 0);
  Changed();
  char address[20];
  std::snprintf(address, sizeof address, "%d.%d.%d.%d", octets[3], octets[2], octets[1], octets[0]);
  int result = -1;
  {
    BlinkOpBlock busy(this, "    WAITING     ");
    // The host's ping runs only where the machine allows the recorder's
    // system commands.
    char const* allowed = std::getenv("MORVU_ALLOW_SYSTEM_SCRIPTS");
    if (allowed != nullptr && std::strcmp(allowed, "1") == 0)
      result = RTXSystem::PingCommand(address);
    else
      Printf("Ping: not run (MORVU_ALLOW_SYSTEM_SCRIPTS=1 allows it)");
  }
  if (result != 0) return Message("NO REPLY", 0, 1);
  return Message("REPLY RECEIVED", 0, 1);
}
