// E-mail to the maker: the request chain (name, phone, best time, company,
// location, reply address, dealer, send) and the mail settings screens.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/DialogMenuEntry.h"
#include "dialog/frame/EmailRequest.h"
#include "dialog/frame/SelectionDialog.h"

class ScrollingTextField;

// One text step of the request: a title over a 16-column window.
class EmailTextDialog : public FieldDialog {
 public:
  EmailTextDialog(EmailInfoType* info, char const* title, char* field, int fieldSize, int maxLength,
                  int popLevels);
  void AddFields() override;
  int Accept() override;

 protected:
  // The step after this one.
  virtual Dialog* Next() = 0;
  EmailInfoType* info;

 private:
  char const* title;
  char* field;
  int fieldSize;
  int maxLength;
  ScrollingTextField* text = nullptr;
};

class GetEmailInfoDialog : public EmailTextDialog {
 public:
  GetEmailInfoDialog(EmailInfoType* info, int popLevels);

 protected:
  Dialog* Next() override;
};

class GetPhoneNumberDialog : public EmailTextDialog {
 public:
  GetPhoneNumberDialog(EmailInfoType* info, int popLevels);

 protected:
  Dialog* Next() override;
};

class GetBestCallTimeDialog : public EmailTextDialog {
 public:
  GetBestCallTimeDialog(EmailInfoType* info, int popLevels);

 protected:
  Dialog* Next() override;
};

class GetDealerNameDialog : public EmailTextDialog {
 public:
  GetDealerNameDialog(EmailInfoType* info, int popLevels);

 protected:
  Dialog* Next() override;
};

// "SEND EMAIL?": YES sends the request with the system report.
class SendEmailDialog : public SelectionDialog {
 public:
  SendEmailDialog(EmailInfoType* info, int popLevels)
      : SelectionDialog(popLevels, 0, 0), info(info) {}
  char* FormatString() override { return text; }
  int InitialValue() override { return 1; }
  int Accept() override;

 private:
  EmailInfoType* info;
  char text[40] = "SEND EMAIL?\n    &NO    &YES";
};

// ---- mail settings --------------------------------------------------------------

// A mail text: "#" types "@" and "&" a full stop.
class NetworkMailNameDialog : public FieldDialog {
 public:
  explicit NetworkMailNameDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override = 0;
  int ButtonPress(unsigned code) override;
  int Accept() override { return Dialog::Accept(); }
  void TrimName();

 protected:
  void AddMailFields(char const* title, int maxLength);
  ScrollingTextField* mailField = nullptr;
  char mailText[128] = {};
};

class NetworkMailServerDialog : public NetworkMailNameDialog {
 public:
  using NetworkMailNameDialog::NetworkMailNameDialog;
  void Initialize() override;
  void AddFields() override { AddMailFields("SMTP HOST:", 63); }
  int Accept() override;
};

// The sender is kept as its company and its location, each typed on a
// screen of its own: the company first, then the location.
class NetworkMailSenderPartDialog : public NetworkMailNameDialog {
 public:
  void Initialize() override;
  int Accept() override;

 protected:
  NetworkMailSenderPartDialog(bool location, EmailInfoType* info, int popLevels)
      : NetworkMailNameDialog(popLevels), location(location), emailInfo(info) {}

 private:
  bool location;
  char otherPart[128] = {};
  EmailInfoType* emailInfo;
};

class NetworkMailFromDialog : public NetworkMailSenderPartDialog {
 public:
  NetworkMailFromDialog(EmailInfoType* info, int popLevels)
      : NetworkMailSenderPartDialog(false, info, popLevels) {}
  void AddFields() override { AddMailFields("COMPANY NAME:", 127); }
};

class NetworkMailFromLocDialog : public NetworkMailSenderPartDialog {
 public:
  NetworkMailFromLocDialog(EmailInfoType* info, int popLevels)
      : NetworkMailSenderPartDialog(true, info, popLevels) {}
  void AddFields() override { AddMailFields("LOCATION:", 127); }
};

class NetworkMailReplyToDialog : public NetworkMailNameDialog {
 public:
  NetworkMailReplyToDialog(EmailInfoType* info, int popLevels)
      : NetworkMailNameDialog(popLevels), emailInfo(info) {}
  void Initialize() override;
  void AddFields() override { AddMailFields("REPLY EMAIL:", 127); }
  int Accept() override;

 private:
  EmailInfoType* emailInfo;
};

// An address of the preferences (support or sales), stored as typed.
class NetworkMailAddressDialog : public NetworkMailNameDialog {
 public:
  void Initialize() override;
  int Accept() override;

 protected:
  NetworkMailAddressDialog(char const* (*stored)(), void (*store)(char const* address),
                           int popLevels)
      : NetworkMailNameDialog(popLevels), stored(stored), store(store) {}

 private:
  char const* (*stored)();
  void (*store)(char const* address);
};

class NetworkMailSupportAddrDialog : public NetworkMailAddressDialog {
 public:
  explicit NetworkMailSupportAddrDialog(int popLevels);
  void AddFields() override { AddMailFields("SUPPORT EMAIL:", 127); }
};

class NetworkMailSalesAddrDialog : public NetworkMailAddressDialog {
 public:
  explicit NetworkMailSalesAddrDialog(int popLevels);
  void AddFields() override { AddMailFields("SALES EMAIL:", 127); }
};

// The menu entries; the menus pass no request.
#define MORVU_MAIL_MENU_ITEM(Item, Screen)                                          \
  class Item : public DialogMenuItem {                                              \
   public:                                                                          \
    using DialogMenuItem::DialogMenuItem;                                           \
    Dialog* NewDialog() const override { return new Screen(nullptr, PopLevels()); } \
  };
MORVU_MAIL_MENU_ITEM(NetworkMailFromMenuItem, NetworkMailFromDialog)
MORVU_MAIL_MENU_ITEM(NetworkMailFromLocMenuItem, NetworkMailFromLocDialog)
MORVU_MAIL_MENU_ITEM(NetworkMailReplyToMenuItem, NetworkMailReplyToDialog)
MORVU_DIALOG_MENU_ITEM(NetworkMailServerMenuItem, NetworkMailServerDialog)
MORVU_DIALOG_MENU_ITEM(NetworkMailSupportAddrMenuItem, NetworkMailSupportAddrDialog)
MORVU_DIALOG_MENU_ITEM(NetworkMailSalesAddrMenuItem, NetworkMailSalesAddrDialog)
