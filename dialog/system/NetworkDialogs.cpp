// The network settings: working copies of the interface and server records the screens edit.
#include "dialog/system/NetworkDialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Controller.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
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

// Runs the network settings as chains of one-question screens over shared working copies. A step
// loads its field from the copy, and its Accept stores the field with a change mark and pushes the
// next step with a pop count one higher. The last step calls FinishChain, which asks whether to
// save when something changed and otherwise drops the copies; the two save dialogs do the
// committing. The drive, link and ping screens act at once through the file system, the controller
// or the host, and mounting can lead into either chain first when the settings were never
// configured.
char const* DIALOG_NetCtrlName = "NETWORK CONTROL";
char const* DIALOG_TCPServerName = "TCP SERVER";
namespace {

// copies go and the chain closes.
int FinishChain(Dialog* dialog, bool interface) {
  // One changed step anywhere in the chain is enough. The copies must then outlive this call,
  // because the save dialog pushed here still has to commit or drop them.
  int const changed =
      interface ? M_NetInterfaceCopy().ChangedFlag() : M_NetServerCopy().ChangedFlag();
  if (changed != 0) {
    if (interface)
      Push(new SaveInterfaceChangesDialog(dialog->PopLevels() + 1));
    else
      Push(new SaveServerChangesDialog(dialog->PopLevels() + 1));
    return dialog->Continue();
  }
  // Both chains end in this same reset, the server chain included.
  M_ResetNetInterface();
  // The qualified name picks the base class's Accept. A plain virtual call would enter the step's
  // own Accept, which calls this function again without end.
  return dialog->Dialog::Accept();
}

// A server switch of the working copy, "1" on and "0" off.
int SwitchOn(char const* stored) { return std::strcmp(stored, "1") == 0 ? 1 : 0; }

// The switch as chosen (1 on), a change noted.
void StoreSwitch(char* stored, int value) {
  // The comparison must come before the overwrite, as it reads the old text. Stored "1" with value
  // 0 marks a change and then stores "0"; an empty text already counts as off, so value 0 turns it
  // into "0" without a mark.
  M_NetInterfaceCopy().OrChangedFlag(value != SwitchOn(stored) ? 1 : 0);
  std::snprintf(stored, NetInterface::kTextSize, "%s", value == 1 ? "1" : "0");
}

// A network link's switch: its report's second line (with the slave id
// when on), its name in the log and its place in the preferences.
struct LinkSwitch {
  // The format must take exactly one int, the link ID; the off text is printed as it is, through
  // "%s".
  char const* onFormat;
  char const* offText;
  char const* flagName;
  // Plain function pointers, so the lambdas that fill them can't capture anything; they reach the
  // preferences through P() at each call.
  void (*store)(int on);
  int (*stored)();
};

LinkSwitch const kNetworkControl{"SLAVE ID = %d", "SLAVE DISABLED", "NetworkControlFlag",
                                 [](int on) { P()->NetworkControlFlag(on); },
                                 [] { return static_cast<int>(P()->NetworkControlFlag()); }};
LinkSwitch const kTCPServer{"ENABLED (ID=%2d)", "DISABLED", "NetworkTCPClientServerFlag",
                            [](int on) { P()->NetworkTCPClientServerFlag(on); },
                            [] { return static_cast<int>(P()->NetworkTCPClientServerFlag()); }};

// The switch as the controller took it (result 0) kept in the preferences,
// a refused one as off; an accepted one is reported for a moment under the
// title. Returns the controller's result.
int StoreLinkSwitch(Dialog* step, LinkSwitch const& link, char const* title, int choice,
                    int result) {
  // The controller has already answered when this runs. On a refusal 0 is stored even if the user
  // chose 1, so the preferences don't claim a link that was turned down.
  link.store(result != 0 ? 0 : choice);
  {
    BlinkOpBlock busy(step, nullptr);
    theController->DirtyState(4);
    if (result == 0) {
      // Holds 23 characters and the terminator. With ID 5 the TCP format gives "ENABLED (ID= 5)",
      // 15 characters, the width of 2 padding the single digit.
      char line1[24];
      if (choice == 1)
        std::snprintf(line1, sizeof line1, link.onFormat, P()->MorvuLinkID());
      else
        std::snprintf(line1, sizeof line1, "%s", link.offText);
      Push(new MessageTimeoutDialog(title, line1, step->PopLevels() + 1, 40));
    }
  }
  // Logs the value read back from the preferences, not the choice passed in.
  if (result == 0) Printf("%s = %d", link.flagName, link.stored());
  return result;
}

}  // namespace

Dialog* NewNetworkFtpEnabledDialog(int popLevels) { return new NetworkFtpEnabledDialog(popLevels); }

// Commits on YES and drops the copies on either answer, the commit first because the reset ends
// the copies. The result is kept in a local so that the message can be chosen after the reset.
int SaveInterfaceChangesDialog::Accept() {
  bool const yes = Value() == 1;
  int result = 0;
  if (yes) {
    result = M_SetNetInterface();
    P()->NetworkInterfaceConfiguredFlag(1);
    theController->DirtyState(4);
    // The controller is stopped and its state saved only after a commit that returned 0. The stop
    // comes before the save, and the busy sign covers both.
    if (result == 0) {
      BlinkOpBlock busy(this, nullptr);
      theController->Stop();
      theController->SaveState(0);
    }
  }
  M_ResetNetInterface();
  // On NO the result is still 0, so this message can follow only a failed commit.
  if (result != 0) return Message("ERROR SAVING", "NETWORK FILE", 1);
  if (yes) return Message("REBOOT TO ENABLE", "NETWORK CHANGES", 1);
  return Dialog::Accept();
}

int SaveServerChangesDialog::Accept() {
  bool const yes = Value() == 1;
  // Both values are taken out now because the reset below drops the copy that holds them, while
  // they are needed at the very end.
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
  // Runs after the new settings are committed, so a drive still mounted under the former ones is
  // let go first.
  if (theFileSystem != nullptr && theFileSystem->IsNetVolumeMounted(0)) {
    BlinkOpBlock busy(this, "   UNMOUNTING   ");
    theFileSystem->UnMountNetVolume(0);
  }
  // The drive's state is asked again to learn whether the unmount worked. If it is still mounted,
  // the login is not offered and the user is told to reboot.
  if (theFileSystem != nullptr && theFileSystem->IsNetVolumeMounted(0))
    return Message("REBOOT TO ENABLE", "NETWORK CHANGES", 1);
  // Set when the user asked to mount a drive before the server was configured. The login opens
  // now, so the mount goes on where it was broken off.
  if (chainFlag != 0) {
    Push(new NetworkServerUserNameDialog(chainID, PopLevels() + 1));
    return Continue();
  }
  return Dialog::Accept();
}

// ---- the interface chain ------------------------------------------------------------------

#define MORVU_NAME_STEP(Name, Title, Field, Next)           \
  void Name::Initialize() {                                 \
    M_GetNetInterface(&loadedWorkingCopy);                  \
    Load(M_NetInterfaceCopy().Field());                     \
    FieldDialog::Initialize();                              \
  }                                                         \
  void Name::AddFields() { AddNameFields(Title); }          \
  void Name::CopyChanges() {                                \
    M_NetInterfaceCopy().OrChangedFlag(Changed());          \
    M_StoreNetText(M_NetInterfaceCopy().Field(), lastText); \
  }                                                         \
  int Name::Accept() {                                      \
    TrimName();                                             \
    CopyChanges();                                          \
    Push(new Next(PopLevels() + 1));                        \
    return Continue();                                      \
  }

// Each use defines the four overrides of one step. The copy must be fetched before its field is
// loaded, and the name is trimmed before it is stored. The machine name leads to the host name,
// the domain name into the address steps at the primary DNS, and the login name to its password.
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
  // The mark is ORed in, so an unchanged name can't clear what an earlier step has noted.
  M_NetInterfaceCopy().OrChangedFlag(Changed());
  M_StoreNetText(M_NetInterfaceCopy().HostName(), lastText);
}
// Adds a log line when the user backs out and loadedWorkingCopy is 0; the key goes on to the base
// class in every case.
int NetworkHostNameDialog::ButtonPress(unsigned code) {
  if ((code == Buttons::MENUESC_FP || code == Buttons::MENUPREV) && loadedWorkingCopy == 0)
    Printf("HostNameDialog::ButtonPress() MenuPrev. Keep data.");
  return NetworkNameDialog::ButtonPress(code);
}
int NetworkHostNameDialog::Accept() {
  TrimName();
  CopyChanges();
  // The DHCP answer decides whether the address steps are shown at all.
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
  // The password has a mark of its own besides the general one. It keeps its earlier value, so a
  // password changed on one visit stays marked on the next; passing it on to the general mark
  // makes the chain offer to save.
  copy.LocalUserPasswordChangedFlag(copy.LocalUserPasswordChangedFlag() | Changed());
  copy.OrChangedFlag(copy.LocalUserPasswordChangedFlag());
  // At most 16 characters are taken over, however long the typed text is.
  std::snprintf(copy.LocalUserPassword(), NetInterface::kTextSize, "%.16s", lastText);
}
int NetworkLocalUserPasswordDialog::Accept() {
  CopyChanges();
  // The typed text is wiped once the copy has it. Wiping before CopyChanges would store an empty
  // password.
  std::memset(lastText, 0, sizeof lastText);
  return FinishChain(this, true);
}

// Defines one address step. An invalid address returns before CopyChanges, so the copy keeps its
// former octets. Next is a whole expression here, where the name steps take a class name. The
// octets move index for index, in the order PingDialog::Accept prints from 3 down to 0.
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

// The steps run from local address through mask, gateway, primary and secondary DNS, and then on
// to the mail server.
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
  // Static because the caller gets a pointer to it, which must stay valid after the return. The
  // order of the entries fixes the values: DISABLED is 0 and ENABLED is 1, as SwitchOn reports
  // them.
  static char text[] = "DHCP SERVER:\n&DISABLED &ENABLED";
  return text;
}
int NetworkDHCPEnabledDialog::InitialValue() {
  // Must come first, since the next line reads the copy it fetches.
  M_GetNetInterface(&loadedWorkingCopy);
  return SwitchOn(M_NetInterfaceCopy().DHCPEnabled());
}
void NetworkDHCPEnabledDialog::CopyChanges() {
  StoreSwitch(M_NetInterfaceCopy().DHCPEnabled(), Value());
}
int NetworkDHCPEnabledDialog::Accept() {
  CopyChanges();
  // With DHCP on, the five address steps are skipped and the chain goes straight to the mail
  // server. The interface flag is the opposite of the choice: 0 with DHCP, 1 without.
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
  // DISABLED is value 0 and ENABLED value 1, matching the stored "0" and "1".
  static char text[] = "FTP SERVER:\n&DISABLED &ENABLED";
  return text;
}
int NetworkFtpEnabledDialog::InitialValue() {
  M_GetNetInterface(&loadedWorkingCopy);
  return SwitchOn(M_NetInterfaceCopy().FTPEnabled());
}
void NetworkFtpEnabledDialog::CopyChanges() {
  StoreSwitch(M_NetInterfaceCopy().FTPEnabled(), Value());
}
int NetworkFtpEnabledDialog::Accept() {
  CopyChanges();
  // With the server on, the login name and password follow, and the password step ends the chain.
  // With it off, nothing more is asked and the chain ends here.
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
  // Any nonzero preference becomes 1, so the value fits the two entries: 0 for CIFS, 1 for FTP.
  protocol = P()->NetworkTransferProtocolFlag() != 0 ? 1 : 0;
  return protocol;
}
// Does more than compare: it also takes the screen's present value into protocol. The comparison
// is with the preferences, not with the working copy.
int NetworkTransferProtocolDialog::Changed() {
  protocol = Value();
  return protocol != (P()->NetworkTransferProtocolFlag() != 0 ? 1 : 0) ? 1 : 0;
}
void NetworkTransferProtocolDialog::CopyChanges() {
  // This call must stay ahead of the next line, because Changed refreshes the protocol that is
  // then stored.
  M_NetServerCopy().OrChangedFlag(Changed());
  M_NetServerCopy().Protocol(protocol);
}
int NetworkTransferProtocolDialog::Accept() {
  // Turned round for the flag: CIFS is value 0 on the screen and gives 1, FTP gives 0.
  MAINDIAL_CifsFlag(Value() == 0 ? 1 : 0);
  CopyChanges();
  Push(new NetworkServerIPDialog(PopLevels() + 1));
  return Continue();
}

void NetworkServerIPDialog::Initialize() {
  M_GetNetServer(&loadedWorkingCopy);
  // The dialog's own octets are filled before the base class initializes, so the fields can start
  // from the stored address.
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
  // Returns before anything is copied or pushed, so an invalid address neither reaches the copy
  // nor moves the chain on.
  if (CheckIPAddr() != 0) return Message("    INVALID", "   IP ADDRESS", 0);
  CopyChanges();
  Push(new NetworkServerNameDialog(PopLevels() + 1));
  return Continue();
}

// Leaves out Accept, which each server step defines by hand because the steps go on differently.
// Field serves twice: without an argument it reads the text, with one it stores it.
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
  // Share and workgroup are asked for CIFS (0) only; with FTP the server name is the last
  // question.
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
  // The end of the CIFS branch; false picks the server copy's change mark and its save dialog.
  return FinishChain(this, false);
}

int NetworkServerUserNameDialog::Accept() {
  // The base class's result is dropped, since this version always goes on to the password of the
  // same server.
  NetworkServerUserNameBaseDialog::Accept();
  Push(new NetworkServerUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int NetworkServerUserPasswordDialog::Accept() {
  // Counted before the base class's Accept, where the mount is tried, so that the difference gives
  // the newly mounted drives. From 1 to 2 the screen says "1 NETWORK" and "DRIVE MOUNTED"; with 0
  // or 2 new ones the word is "DRIVES".
  int const before = theFileSystem != nullptr ? theFileSystem->NumNetVolumesMounted() : 0;
  NetworkServerUserPasswordBaseDialog::Accept();
  // A negative result goes to the mount error screen, and no count is shown.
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
  // The same login as for mounting, but with the update's own password screen, which ends in the
  // choice of a package.
  Push(new ServerUpdateSoftwareUserPasswordDialog(serverIndex, PopLevels() + 1));
  return Continue();
}

int ServerUpdateSoftwareUserPasswordDialog::Accept() {
  NetworkServerUserPasswordBaseDialog::Accept();
  if (mountResult < 0) return MessageMountErr();
  // A result that isn't negative is not enough: the picker needs the drive, so its mounted state
  // is checked as well.
  if (theFileSystem == nullptr || !theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("   SERVER NOT   ", "    MOUNTED     ", 1);
  BlinkOpBlock busy(this, "    READING     ");
  // The busy sign stays on while the picker is made. A null picker pushes nothing, and the screen
  // simply continues.
  if (FieldDialog* picker = MORVU_UpdateFilePicker(FileSystem::kNetworkID, PopLevels() + 1))
    Push(picker);
  return Continue();
}

// Decides as well as formats: it sets offerMount from the drive's state, and Accept later acts on
// that, so the action matches the words on the screen. It also sets the server number to 0 in both
// the dialog and the server copy.
char* NetworkMountServerDialog::FormatString() {
  M_NetServerCopy().MountChainSetupServerID(0);
  serverIndex = 0;
  bool const mounted = theFileSystem != nullptr && theFileSystem->IsNetVolumeMounted(serverIndex);
  offerMount = mounted ? 0 : 1;
  // The longer text, with UNMOUNT, is 33 characters and fits the 40 bytes with its terminator.
  std::snprintf(text, sizeof text, "%s NETWORK\nDRIVE:  &NO  &YES", mounted ? "UNMOUNT" : "MOUNT");
  return text;
}
int NetworkMountServerDialog::InitialValue() {
  M_GetNetInterface(&loadedWorkingCopy);
  // The choice starts on YES.
  return 1;
}
int NetworkMountServerDialog::Accept() {
  CopyChanges();
  if (Value() == 0) return NetworkSelectionDialog::Accept();
  if (offerMount == 1) {
    // Parts never configured are set up first, and the interface goes before the server when both
    // are missing. The marks live in the copies, where SaveServerChangesDialog finds the server's
    // and leads back to the login. With neither mark set, the login opens at once.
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
  // Also catches a null file system, so the lines below can use the pointer without testing it
  // again.
  if (theFileSystem == nullptr || theFileSystem->NumNetVolumesMounted() == 0)
    return Message("   NO NETWORK", " DRIVES MOUNTED", 1);
  {
    BlinkOpBlock busy(this, "   UNMOUNTING   ");
    theFileSystem->UnMountNetVolume(0);
  }
  // Whether the unmount worked is read from the drive's state, not from the call.
  if (theFileSystem->IsNetVolumeMounted(serverIndex))
    return Message("COULDN'T UNMOUNT", " NETWORK DRIVE", 1);
  return Message(" NETWORK DRIVE", "   UNMOUNTED", 1);
}

// ---- network control, TCP server and ping --------------------------------------------------

int NetworkControlEnabledDialog::InitialValue() { return P()->NetworkControlFlag() != 0 ? 1 : 0; }

int NetworkControlEnabledDialog::Accept() {
  int const choice = Value();
  char title[24];
  std::snprintf(title, sizeof title, "%s", DIALOG_NetCtrlName);
  // The controller is asked inside the argument list, so it has answered before StoreLinkSwitch
  // touches the preferences.
  int const result = StoreLinkSwitch(this, kNetworkControl, title, choice,
                                     theController->NetworkLinkFlag(choice, 0));
  // 43 has its own message and must be tested before the general case. On 0 the report was already
  // pushed by StoreLinkSwitch, so there is nothing left to show.
  if (result == 43) return Message("ALREADY A", "MORVULINK SLAVE!", 1);
  if (result != 0) return Message("NETLINK ERROR", 0, 1);
  return Continue();
}

int NetworkTCPServerEnableDialog::InitialValue() {
  return P()->NetworkTCPClientServerFlag() != 0 ? 1 : 0;
}

int NetworkTCPServerEnableDialog::Accept() {
  int const choice = Value();
  char title[24];
  // Gives "MORVU TCP SERVER", 16 characters of the 23 that fit.
  std::snprintf(title, sizeof title, "MORVU %s", DIALOG_TCPServerName);
  int const result =
      StoreLinkSwitch(this, kTCPServer, title, choice, theController->TCPNetworkLinkFlag(choice));
  if (result != 0) return Message("NETLINK ERROR", 0, 1);
  return Continue();
}

void PingDialog::Initialize() {
  // The server's address from the working copy is offered as the one to ping.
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
  // Starts as a failure, so a ping that is not run ends in "NO REPLY" as well.
  int result = -1;
  {
    BlinkOpBlock busy(this, "    WAITING     ");
    // The host's ping runs only where the machine allows the recorder's
    // system commands.
    char const* allowed = std::getenv("MORVU_ALLOW_SYSTEM_SCRIPTS");
    // Only the exact text "1" allows the command; an unset variable, "yes" or "01" does not.
    if (allowed != nullptr && std::strcmp(allowed, "1") == 0)
      result = RTXSystem::PingCommand(address);
    else
      Printf("Ping: not run (MORVU_ALLOW_SYSTEM_SCRIPTS=1 allows it)");
  }
  if (result != 0) return Message("NO REPLY", 0, 1);
  return Message("REPLY RECEIVED", 0, 1);
}
