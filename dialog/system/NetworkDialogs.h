// The network settings: working copies of the interface and server records
// that a chain of screens edits and that only "SAVE CHANGES?" commits; the
// interface and server chains; the server login that a network-drive
// operation asks for when its mount fails; network control, the TCP server
// and ping.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/DialogMenuEntry.h"
#include "dialog/frame/SelectionDialog.h"

#include "dialog/frame/ServerLogin.h"

// Declares the screens through which the user edits, saves and uses the network settings. Most
// follow one pattern: the first overrides load a field from the shared working copy and lay it
// out, CopyChanges writes it back, and Accept opens the next screen, so the order of a chain lies
// in the Accept bodies and not here. Macros declare the steps that differ only in name and base
// class. A pop count goes through each constructor and grows by one per step. The same classes
// serve as menu entries, which lets a chain be entered in the middle.
class SaveInterfaceChangesDialog : public SelectionDialog {
 public:
  explicit SaveInterfaceChangesDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
  char text[40] = " SAVE CHANGES?\n    &NO    &YES";
};

// Commits or drops the server copy. Unlike its interface twin, it may also unmount drive 0 and go
// on to the server login when a mount request had opened the chain.
class SaveServerChangesDialog : public SelectionDialog {
 public:
  explicit SaveServerChangesDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  // Starts on NO, the first entry, so accepting without a move discards the changes.
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
  // A writable member, because FormatString returns a plain char pointer into it; it lives as long
  // as the dialog does.
  char text[40] = " SAVE CHANGES?\n    &NO    &YES";
};

// ---- the interface chain ------------------------------------------------------------

#define MORVU_NET_ADDRESS_DIALOG(Name)                        \
  class Name : public IPAddrDialog {                          \
   public:                                                    \
    explicit Name(int popLevels) : IPAddrDialog(popLevels) {} \
    void Initialize() override;                               \
    void AddFields() override;                                \
    void CopyChanges() override;                              \
    int Accept() override;                                    \
  };
// Takes the base class as a parameter, so name and password steps share one set of overrides. All
// four must be defined for each use, by a step macro or by hand.
#define MORVU_NET_NAME_DIALOG(Name, Base)             \
  class Name : public Base {                          \
   public:                                            \
    explicit Name(int popLevels) : Base(popLevels) {} \
    void Initialize() override;                       \
    void AddFields() override;                        \
    void CopyChanges() override;                      \
    int Accept() override;                            \
  };
// For two-way choices. FormatString is defined outside the class here, since the text comes from a
// static buffer in the method.
#define MORVU_NET_CHOICE_DIALOG(Name)                                   \
  class Name : public NetworkSelectionDialog {                          \
   public:                                                              \
    explicit Name(int popLevels) : NetworkSelectionDialog(popLevels) {} \
    char* FormatString() override;                                      \
    int InitialValue() override;                                        \
    void CopyChanges() override;                                        \
    int Accept() override;                                              \
  };

// The password step differs from the others by its base class alone.
MORVU_NET_NAME_DIALOG(NetworkMachineNameDialog, NetworkNameDialog)
MORVU_NET_NAME_DIALOG(NetworkDomainNameDialog, NetworkNameDialog)
MORVU_NET_NAME_DIALOG(NetworkLocalUserNameDialog, NetworkNameDialog)
MORVU_NET_NAME_DIALOG(NetworkLocalUserPasswordDialog, NetworkPasswordDialog)
MORVU_NET_CHOICE_DIALOG(NetworkDHCPEnabledDialog)
MORVU_NET_CHOICE_DIALOG(NetworkFtpEnabledDialog)
MORVU_NET_ADDRESS_DIALOG(NetworkLocalIPDialog)
MORVU_NET_ADDRESS_DIALOG(NetworkSubnetMaskDialog)
MORVU_NET_ADDRESS_DIALOG(NetworkGatewayDialog)
MORVU_NET_ADDRESS_DIALOG(NetworkPrimaryDNSDialog)
MORVU_NET_ADDRESS_DIALOG(NetworkSecondaryDNSDialog)

class NetworkHostNameDialog : public NetworkNameDialog {
 public:
  explicit NetworkHostNameDialog(int popLevels) : NetworkNameDialog(popLevels) {}
  void Initialize() override;
  void AddFields() override;
  void CopyChanges() override;
  // The one override the name macro doesn't declare, which is why this class is written out.
  int ButtonPress(unsigned code) override;
  int Accept() override;
};

// ---- the server chain ----------------------------------------------------------------

class NetworkTransferProtocolDialog : public SelectionDialog {
 public:
  explicit NetworkTransferProtocolDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override;
  // Not a pure question: it also refreshes protocol from the screen, and CopyChanges relies on
  // that.
  int Changed();
  void CopyChanges();
  int Accept() override;

 private:
  // 0 for CIFS and 1 for FTP, in the order of the entries in the text. Holds the value last read
  // from the preferences or the screen, which may lag behind the screen until Changed runs.
  int protocol = 0;
  char text[40] = "NETWORK PROTOCOL\n   &CIFS   &FTP";
};

// The server steps in the order they are asked. The last two are reached only with CIFS.
MORVU_NET_ADDRESS_DIALOG(NetworkServerIPDialog)
MORVU_NET_NAME_DIALOG(NetworkServerNameDialog, NetworkNameDialog)
MORVU_NET_NAME_DIALOG(NetworkServerShareDialog, NetworkNameDialog)
MORVU_NET_NAME_DIALOG(NetworkClientWorkgroupDialog, NetworkNameDialog)

// The network settings' own pair: it ends with the drive count.
class NetworkServerUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  // Passes the inherited serverIndex on, so name and password belong to the same server.
  int Accept() override;
};

// Compares the number of mounted drives before and after the login to report how many were added;
// a failed mount goes to the error screen instead.
class NetworkServerUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

// The software update's pair: it ends in the package choice on the drive.
class ServerUpdateSoftwareUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  // Opens the update's password screen in place of the mounting one.
  int Accept() override;
};

// Goes on to the package choice only when the drive of serverIndex is really mounted after the
// login.
class ServerUpdateSoftwareUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

// "MOUNT NETWORK" / "UNMOUNT NETWORK" with "DRIVE:  NO  YES".
class NetworkMountServerDialog : public NetworkSelectionDialog {
 public:
  explicit NetworkMountServerDialog(int popLevels) : NetworkSelectionDialog(popLevels) {}
  // Has to run before Accept, because it sets offerMount and serverIndex as well as the text.
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;

 private:
  // 1 when the screen offers to mount, 0 when it offers to unmount. Set along with the wording, so
  // a drive that changes state while the screen is open doesn't turn the action round.
  int offerMount = 1;
  // Stays 0: the screen deals with the first network drive.
  int serverIndex = 0;
  // Filled anew at each FormatString call, as the first word depends on the drive's state.
  char text[40] = {};
};

// ---- network control, TCP server and ping ---------------------------------------------

extern char const* DIALOG_NetCtrlName;
extern char const* DIALOG_TCPServerName;

// Takes effect on Accept without a save question: the controller is asked first, and the
// preferences then record what it accepted.
class NetworkControlEnabledDialog : public SelectionDialog {
 public:
  explicit NetworkControlEnabledDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override;
  int Accept() override;

 private:
  // The order of the entries gives the values handed to the controller: 0 for DISABLED, 1 for
  // ENABLED.
  char text[40] = "NETWORK CONTROL:\n&DISABLED &ENABLED";
};

// Works like the network control switch but has one error message for every refusal.
class NetworkTCPServerEnableDialog : public SelectionDialog {
 public:
  explicit NetworkTCPServerEnableDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override;
  int Accept() override;

 private:
  char text[40] = "TCPSERVER CONFIG:\n&DISABLED &ENABLED";
};

// Starts from the server's address, as NetworkServerIPDialog does, but its Accept neither stores
// the address in the server copy nor opens a further step. It reports the ping's result as a
// message.
class PingDialog : public IPAddrDialog {
 public:
  explicit PingDialog(int popLevels) : IPAddrDialog(popLevels) {}
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
};

// Each line pairs a menu item with a chain step. The step's Accept is the same as in the chain, so
// choosing the gateway from the menu still leads on to the DNS steps and, after a change, to the
// save question at the end.
MORVU_DIALOG_MENU_ITEM(NetworkHostNameMenuItem, NetworkHostNameDialog)
MORVU_DIALOG_MENU_ITEM(NetworkDHCPEnabledMenuItem, NetworkDHCPEnabledDialog)
MORVU_DIALOG_MENU_ITEM(NetworkLocalIPMenuItem, NetworkLocalIPDialog)
MORVU_DIALOG_MENU_ITEM(NetworkSubnetMaskMenuItem, NetworkSubnetMaskDialog)
MORVU_DIALOG_MENU_ITEM(NetworkGatewayMenuItem, NetworkGatewayDialog)
MORVU_DIALOG_MENU_ITEM(NetworkPrimaryDNSMenuItem, NetworkPrimaryDNSDialog)
MORVU_DIALOG_MENU_ITEM(NetworkSecondaryDNSMenuItem, NetworkSecondaryDNSDialog)
MORVU_DIALOG_MENU_ITEM(NetworkFtpEnabledMenuItem, NetworkFtpEnabledDialog)
MORVU_DIALOG_MENU_ITEM(NetworkLocalUserNameMenuItem, NetworkLocalUserNameDialog)
MORVU_DIALOG_MENU_ITEM(NetworkLocalUserPasswordMenuItem, NetworkLocalUserPasswordDialog)
MORVU_DIALOG_MENU_ITEM(NetworkTransferProtocolMenuItem, NetworkTransferProtocolDialog)
MORVU_DIALOG_MENU_ITEM(NetworkServerIPMenuItem, NetworkServerIPDialog)
MORVU_DIALOG_MENU_ITEM(NetworkServerNameMenuItem, NetworkServerNameDialog)
MORVU_DIALOG_MENU_ITEM(NetworkServerShareMenuItem, NetworkServerShareDialog)
MORVU_DIALOG_MENU_ITEM(NetworkClientWorkgroupMenuItem, NetworkClientWorkgroupDialog)
MORVU_DIALOG_MENU_ITEM(NetworkControlEnabledMenuItem, NetworkControlEnabledDialog)
MORVU_DIALOG_MENU_ITEM(PingMenuItem, PingDialog)

// The FTP server step of the interface chain, which the SMTP host leads on to.
Dialog* NewNetworkFtpEnabledDialog(int popLevels);
