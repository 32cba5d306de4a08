// The network records' working copies that the settings' chains edit and
// that only "SAVE CHANGES?" commits, the bases of their screens, and the
// server login that a network-drive operation of any family asks for when
// its mount fails: each family declares its own pair of login steps
// (MORVU_SERVER_LOGIN_PAIR) and the screen it ends in
// (MORVU_SERVER_LOGIN_PAIR_STEPS).
#pragma once

#include <functional>

#include "dialog/frame/FieldDialog.h"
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
// The text, trailing blanks off, into a field of a working copy.
void M_StoreNetText(char* field, char const* text);
// The working-copy key rule of the settings' screens: MENU keys copy the
// edits first; in the dialog that loaded the copy they leave the chain as
// CANCEL. The key to handle.
unsigned M_NetCopyRule(unsigned code, int loaded, std::function<void()> const& copyChanges);

// ---- the bases ----------------------------------------------------------------------

// What the bases share: leaving with MENU copies the edits into the working
// copy first (CopyChanges); in the dialog that loaded the copy it leaves the
// chain as CANCEL, and CANCEL or ENTER drop the copy.
template <class Base>
class NetworkSettingDialog : public Base {
 public:
  explicit NetworkSettingDialog(int popLevels) : Base(popLevels, 0, 0) {}
  virtual void CopyChanges() {}
  int ButtonPress(unsigned code) override {
    return Base::ButtonPress(M_NetCopyRule(code, loadedWorkingCopy, [this] { CopyChanges(); }));
  }
  int Accept() override {
    M_ResetNetInterface();
    return this->Dialog::Accept();
  }

 protected:
  int loadedWorkingCopy = 0;
};

class IPAddrDialog : public NetworkSettingDialog<FieldDialog> {
 public:
  using NetworkSettingDialog::NetworkSettingDialog;
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  int CheckIPAddr() const;
  int Changed();

 protected:
  // Address dialogs: title, octets from the working copy (element 3 first).
  void Load(int const* from);
  int octets[4] = {};
  NumericField* octetFields[4] = {};
};

class NetworkNameDialog : public NetworkSettingDialog<FieldDialog> {
 public:
  using NetworkSettingDialog::NetworkSettingDialog;
  void AddFields() override = 0;
  void TrimName();
  int Changed();
  char const* Text() const;

 protected:
  void AddNameFields(char const* title);
  void Load(char const* from);
  TextField* nameField = nullptr;
  char lastText[40] = {};
};

class NetworkPasswordDialog : public NetworkSettingDialog<FieldDialog> {
 public:
  using NetworkSettingDialog::NetworkSettingDialog;
  void AddFields() override = 0;
  int Changed();
  char const* Text() const;

 protected:
  void AddPasswordFields(char const* title);
  PasswordTextField* nameField = nullptr;
  char lastText[40] = {};
};

using NetworkSelectionDialog = NetworkSettingDialog<SelectionDialog>;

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

// The network drive mounted under "    MOUNTING    ": true when it is.
// Otherwise *result ends the step: a server address that is none told (the
// message closes `messagePop` levels), or the first screen of the login
// pair `login` makes pushed over the step.
bool NetworkDriveMounted(Dialog* step, Dialog* (*login)(int popLevels), int* result,
                         int messagePop);
template <class Login>
bool NetworkDriveMounted(Dialog* step, int* result, int messagePop = 1) {
  return NetworkDriveMounted(
      step, [](int popLevels) -> Dialog* { return new Login(0, popLevels); }, result, messagePop);
}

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

// The pairs that end in a picker: the user name opens the password step,
// whose login and mount open the operation's next screen.
#define MORVU_SERVER_LOGIN_PAIR_STEPS(Prefix, next)                                             \
  int Prefix##UserNameDialog::Accept() {                                                        \
    NetworkServerUserNameBaseDialog::Accept();                                                  \
    theDialogManager->PushDialog(new Prefix##UserPasswordDialog(serverIndex, PopLevels() + 1)); \
    return Continue();                                                                          \
  }                                                                                             \
  int Prefix##UserPasswordDialog::Accept() {                                                    \
    return EndOfChain([](MoDirExplorer* explorer, int pop) -> Dialog* { next; });               \
  }
