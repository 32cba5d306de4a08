// The network settings: working copies of the interface and server records
// that a chain of screens edits and that only "SAVE CHANGES?" commits; the
// interface and server chains; the server login that a network-drive
// operation asks for when its mount fails; network control, the TCP server
// and ping.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/DialogMenuEntry.h"
#include "dialog/frame/SelectionDialog.h"

class MoDirExplorer;
class NetInterface;
class NetServer;
class NumericField;
class TextField;
class PasswordTextField;

// The working copies; only the dialog task touches them.
NetInterface& M_NetInterfaceCopy();
NetServer& M_NetServerCopy();
void M_GetNetInterface(int* loaded);
void M_GetNetServer(int* loaded);
void M_ResetNetInterface();
int M_SetNetInterface();
int M_SetNetServer();
int M_SetNetServerLogin();

// ---- the bases ----------------------------------------------------------------------

class IPAddrDialog : public FieldDialog {
 public:
  explicit IPAddrDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  virtual void CopyChanges() {}
  int ButtonPress(unsigned code) override;
  int Accept() override;
  int CheckIPAddr() const;
  int Changed();

 protected:
  // Address dialogs: title, octets from the working copy (element 3 first).
  void Load(int const* from);
  int octets[4] = {};
  NumericField* octetFields[4] = {};
  int loadedWorkingCopy = 0;
};

class NetworkNameDialog : public FieldDialog {
 public:
  explicit NetworkNameDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override = 0;
  virtual void CopyChanges() {}
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void TrimName();
  int Changed();
  char const* Text() const;

 protected:
  void AddNameFields(char const* title);
  void Load(char const* from);
  TextField* nameField = nullptr;
  char lastText[40] = {};
  int loadedWorkingCopy = 0;
};

class NetworkPasswordDialog : public FieldDialog {
 public:
  explicit NetworkPasswordDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override = 0;
  virtual void CopyChanges() {}
  int ButtonPress(unsigned code) override;
  int Accept() override;
  int Changed();
  char const* Text() const;

 protected:
  void AddPasswordFields(char const* title);
  PasswordTextField* nameField = nullptr;
  char lastText[40] = {};
  int loadedWorkingCopy = 0;
};

class NetworkSelectionDialog : public SelectionDialog {
 public:
  explicit NetworkSelectionDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  virtual void CopyChanges() {}
  int ButtonPress(unsigned code) override;
  int Accept() override;

 protected:
  int loadedWorkingCopy = 0;
};

class SaveInterfaceChangesDialog : public SelectionDialog {
 public:
  explicit SaveInterfaceChangesDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
  char text[40] = " SAVE CHANGES?\n    &NO    &YES";
};

class SaveServerChangesDialog : public SelectionDialog {
 public:
  explicit SaveServerChangesDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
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
#define MORVU_NET_NAME_DIALOG(Name, Base)             \
  class Name : public Base {                          \
   public:                                            \
    explicit Name(int popLevels) : Base(popLevels) {} \
    void Initialize() override;                       \
    void AddFields() override;                        \
    void CopyChanges() override;                      \
    int Accept() override;                            \
  };
#define MORVU_NET_CHOICE_DIALOG(Name)                                   \
  class Name : public NetworkSelectionDialog {                          \
   public:                                                              \
    explicit Name(int popLevels) : NetworkSelectionDialog(popLevels) {} \
    char* FormatString() override;                                      \
    int InitialValue() override;                                        \
    void CopyChanges() override;                                        \
    int Accept() override;                                              \
  };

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
  int ButtonPress(unsigned code) override;
  int Accept() override;
};

// ---- the server chain ----------------------------------------------------------------

class NetworkTransferProtocolDialog : public SelectionDialog {
 public:
  explicit NetworkTransferProtocolDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override;
  int Changed();
  void CopyChanges();
  int Accept() override;

 private:
  int protocol = 0;
  char text[40] = "NETWORK PROTOCOL\n   &CIFS   &FTP";
};

MORVU_NET_ADDRESS_DIALOG(NetworkServerIPDialog)
MORVU_NET_NAME_DIALOG(NetworkServerNameDialog, NetworkNameDialog)
MORVU_NET_NAME_DIALOG(NetworkServerShareDialog, NetworkNameDialog)
MORVU_NET_NAME_DIALOG(NetworkClientWorkgroupDialog, NetworkNameDialog)

// ---- the server login ------------------------------------------------------------------

class NetworkServerUserNameBaseDialog : public NetworkNameDialog {
 public:
  NetworkServerUserNameBaseDialog(int serverIndex, int popLevels)
      : NetworkNameDialog(popLevels), serverIndex(serverIndex) {}
  void Initialize() override;
  void AddFields() override;
  void CopyChanges() override;
  int Accept() override;

 protected:
  int serverIndex;
};

class NetworkServerUserPasswordBaseDialog : public NetworkPasswordDialog {
 public:
  NetworkServerUserPasswordBaseDialog(int serverIndex, int popLevels)
      : NetworkPasswordDialog(popLevels), serverIndex(serverIndex) {}
  void Initialize() override;
  void AddFields() override;
  void CopyChanges() override;
  int Accept() override;
  int MessageMountErr();
  int MountResult() const { return mountResult; }

 protected:
  // The end of an operation's chain: the login and mount, then the failed
  // mount's message or the operation's next screen on the network drive.
  typedef Dialog* (*NextScreen)(MoDirExplorer* explorer, int popLevels);
  int EndOfChain(NextScreen next);

  int serverIndex;
  int mountResult = 0;
};

// A pair of the chain whose password step ends in the operation's next
// screen: the user name's Accept opens the password dialog.
#define MORVU_SERVER_LOGIN_PAIR(Prefix)                                             \
  class Prefix##UserNameDialog : public NetworkServerUserNameBaseDialog {           \
   public:                                                                          \
    using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;         \
    int Accept() override;                                                          \
  };                                                                                \
  class Prefix##UserPasswordDialog : public NetworkServerUserPasswordBaseDialog {   \
   public:                                                                          \
    using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog; \
    int Accept() override;                                                          \
  };

// The export, the import, the file browser, the disc image, the burn and
// the record-recovery files: each ends in its folder or file picker there.
MORVU_SERVER_LOGIN_PAIR(ServerExport)
MORVU_SERVER_LOGIN_PAIR(ServerImport)
MORVU_SERVER_LOGIN_PAIR(ServerBrowseFile)
MORVU_SERVER_LOGIN_PAIR(ServerMakeImage)
MORVU_SERVER_LOGIN_PAIR(ServerBurn)
MORVU_SERVER_LOGIN_PAIR(ServerSaveCFTRecoveryFiles)

// The network settings' own pair: it ends with the drive count.
class NetworkServerUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};

class NetworkServerUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

// The software update's pair: it ends in the package choice on the drive.
class ServerUpdateSoftwareUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};

class ServerUpdateSoftwareUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

// The template export's pair: it ends in the destination folder on the
// server.
class ServerExportTemplatesUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};

class ServerExportTemplatesUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

// The template imports' pairs: they end in the source folder on the server.
class ServerImportProjectTemplatesUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};

class ServerImportProjectTemplatesUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

class ServerImportFileNameTemplatesUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};

class ServerImportFileNameTemplatesUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

// The backup chains' pairs: each ends in its folder on the server.
class ServerBackupUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};
class ServerBackupUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};
class ServerRestoreUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};
class ServerRestoreUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};
class ServerDiscardFileUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};
class ServerDiscardFileUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};
class ServerSalvageFileUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};
class ServerSalvageFileUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

// The debug-log save's pair: it ends in the destination folder on the
// server.
class ServerSaveDebugUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};

class ServerSaveDebugUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

// The project notes save's pair: it ends in the notes' folder on the server.
class ServerProjNotesUserNameDialog : public NetworkServerUserNameBaseDialog {
 public:
  using NetworkServerUserNameBaseDialog::NetworkServerUserNameBaseDialog;
  int Accept() override;
};

class ServerProjNotesUserPasswordDialog : public NetworkServerUserPasswordBaseDialog {
 public:
  using NetworkServerUserPasswordBaseDialog::NetworkServerUserPasswordBaseDialog;
  int Accept() override;
};

// "MOUNT NETWORK" / "UNMOUNT NETWORK" with "DRIVE:  NO  YES".
class NetworkMountServerDialog : public NetworkSelectionDialog {
 public:
  explicit NetworkMountServerDialog(int popLevels) : NetworkSelectionDialog(popLevels) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;

 private:
  int offerMount = 1;
  int serverIndex = 0;
  char text[40] = {};
};

// ---- network control, TCP server and ping ---------------------------------------------

extern char const* DIALOG_NetCtrlName;
extern char const* DIALOG_TCPServerName;

class NetworkControlEnabledDialog : public SelectionDialog {
 public:
  explicit NetworkControlEnabledDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override;
  int Accept() override;

 private:
  char text[40] = "NETWORK CONTROL:\n&DISABLED &ENABLED";
};

class NetworkTCPServerEnableDialog : public SelectionDialog {
 public:
  explicit NetworkTCPServerEnableDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override;
  int Accept() override;

 private:
  char text[40] = "TCPSERVER CONFIG:\n&DISABLED &ENABLED";
};

class PingDialog : public IPAddrDialog {
 public:
  explicit PingDialog(int popLevels) : IPAddrDialog(popLevels) {}
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
};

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
