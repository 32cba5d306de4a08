// E-mail to the maker: the request chain (name, phone, best time, company, location, reply.
#include "dialog/system/EmailDialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Controller.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/system/MorvuMail.h"
#include "dialog/system/SystemInfo.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"
#include "dialog/system/NetworkDialogs.h"

namespace {

// NetworkMailNameDialog::ButtonPress puts these codes in place of the hash and ampersand keys, so
// that a mail address can be typed from the panel.
constexpr unsigned kAmpersandKey = 146;
constexpr unsigned kFullStop = 456;
constexpr unsigned kAtSign = 469;

// Trailing blanks off, in place.
void TrimEnd(char* text) {
  // The test on n comes first, so a text of nothing but blanks ends up empty instead of being read
  // before its start. "AB  " goes from length 4 to 2.
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) text[--n] = '\0';
}

// Cuts what doesn't fit and always terminates: a size of 128 keeps at most 127 characters.
void CopyField(char* to, size_t size, char const* from) { std::snprintf(to, size, "%s", from); }

// Company and location out of the sender name "company;location".
void SplitSender(char* company, char* location) {
  // Both results are emptied first, so a failed account read or a missing part leaves an empty
  // string. Each buffer must hold at least 128 bytes.
  company[0] = location[0] = '\0';
  mail_pop_account account{};
  if (get_pop_account(&account, 0) != 0) return;
  // Under the tokenizer's semaphore, as every user of strtok's state is.
  RTXSemaphore* sem = FileSystem::StrtokSem();
  // Without a semaphore the split simply goes ahead unlocked.
  if (sem != nullptr) sem->Wait();
  char* next = nullptr;
  char* first = strtok_r(account.real_name, ";", &next);
  char* second = first != nullptr ? strtok_r(nullptr, ";", &next) : nullptr;
  if (sem != nullptr) sem->Signal();
  // Copying after the Signal is fine, because first and second point into the local account and
  // not into shared state.
  if (first != nullptr) CopyField(company, 128, first);
  if (second != nullptr) CopyField(location, 128, second);
}

// The account is read first and written back whole, so only its sender name changes. If it can't
// be read, nothing is stored.
void StoreSender(char const* company, char const* location) {
  mail_pop_account account{};
  if (get_pop_account(&account, 0) != 0) return;
  std::snprintf(account.real_name, sizeof account.real_name, "%s;%s", company, location);
  set_pop_account(&account, 0, true);
}

}  // namespace

// ---- the request chain ------------------------------------------------------------

EmailTextDialog::EmailTextDialog(EmailInfoType* info, char const* title, char* field, int fieldSize,
                                 int maxLength, int popLevels)
    : FieldDialog(popLevels, 0, 0),
      info(info),
      title(title),
      field(field),
      fieldSize(fieldSize),
      maxLength(maxLength) {}

void EmailTextDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, title));
  // Back from a later step the stored value shows again.
  text = new ScrollingTextField(1, 0, 1, 16, maxLength, field, 0, 0, 1);
  AddField(text);
}

// The text goes into the shared request before Next() builds the following step. Each step carries
// the same info pointer, so the request must outlive the whole chain.
int EmailTextDialog::Accept() {
  CopyField(field, static_cast<size_t>(fieldSize), text->Text());
  TrimEnd(field);
  Push(Next());
  return Continue();
}

GetEmailInfoDialog::GetEmailInfoDialog(EmailInfoType* info, int popLevels)
    : EmailTextDialog(info, "ENTER YOUR NAME:", info->name, sizeof info->name, 31, popLevels) {}
// The level count grows by one with each step: a name screen opened with 0 gives the phone screen
// 1, and for kind 1 the call time screen gets 2.
Dialog* GetEmailInfoDialog::Next() { return new GetPhoneNumberDialog(info, PopLevels() + 1); }

GetPhoneNumberDialog::GetPhoneNumberDialog(EmailInfoType* info, int popLevels)
    : EmailTextDialog(info, "PHONE NUMBER:", info->phone, sizeof info->phone, 31, popLevels) {}
// Only a kind 1 request asks for a call time; any other goes straight to the sender screens.
Dialog* GetPhoneNumberDialog::Next() {
  if (info->kind == 1) return new GetBestCallTimeDialog(info, PopLevels() + 1);
  return new NetworkMailFromDialog(info, PopLevels() + 1);
}

GetBestCallTimeDialog::GetBestCallTimeDialog(EmailInfoType* info, int popLevels)
    : EmailTextDialog(info, "BEST CALL TIME:", info->bestCallTime, sizeof info->bestCallTime, 63,
                      popLevels) {}
Dialog* GetBestCallTimeDialog::Next() { return new NetworkMailFromDialog(info, PopLevels() + 1); }

GetDealerNameDialog::GetDealerNameDialog(EmailInfoType* info, int popLevels)
    : EmailTextDialog(info, "Qe DEALER NAME:", info->dealer, sizeof info->dealer, 63, popLevels) {}
// The dealer is the last question of a kind 1 request, reached from the reply address screen, so
// sending follows directly.
Dialog* GetDealerNameDialog::Next() { return new SendEmailDialog(info, PopLevels() + 1); }

int SendEmailDialog::Accept() {
  if (Value() == 0) return Message(" SEND CANCELLED ", 0, 1);
  char to[128];
  // Kind 1 goes to the sales address, every other kind to support. Both are read from the
  // preferences at the moment of sending.
  CopyField(to, sizeof to, info->kind == 1 ? P()->SalesEmail() : P()->SupportEmail());
  char from[80];
  std::snprintf(from, sizeof from, "%s, %s", info->name, info->phone);
  std::string body =
      std::string("Company: ") + info->company + "\n" + "Location: " + info->location + "\n";
  if (info->kind == 1) {
    body += std::string("Dealer: ") + info->dealer + "\n";
    body += std::string("Best Time to Call: ") + info->bestCallTime + "\n";
  }
  body += "\n";
  char report[kSystemReportSize] = "";
  M_GetSystemInfo(report, nullptr, nullptr);
  body += report;
  char text[kSystemReportSize + 512] = "";
  // The system report follows the request lines, so if the body outgrows the buffer it is the end
  // of the report that is cut.
  CopyField(text, sizeof text, body.c_str());
  int status = 0;
  {
    // The inner block ends the busy indicator before either result message is put up.
    BlinkOpBlock busy(this, "    SENDING     ");
    status = MORVU_SendEmail(to, info->subject, from, text,
                             info->attachment[0] != '\0' ? info->attachment : nullptr);
  }
  if (status != 0) return Message("ERROR SENDING", "EMAIL REQUEST", 1);
  return Message("REQUEST SENT", 0, 1);
}

// ---- mail settings ------------------------------------------------------------------

int NetworkMailNameDialog::ButtonPress(unsigned code) {
  // The swap happens before the base class sees the key; all other codes pass unchanged.
  if (code == kHashKey)
    code = kAtSign;
  else if (code == kAmpersandKey)
    code = kFullStop;
  return FieldDialog::ButtonPress(code);
}

// Trims a local copy and sets it back, so that later reads of mailField->Text() in Accept get the
// text without trailing blanks.
void NetworkMailNameDialog::TrimName() {
  if (mailField == nullptr) return;
  char text[160];
  CopyField(text, sizeof text, mailField->Text());
  TrimEnd(text);
  mailField->Text(text, 0);
}

void NetworkMailNameDialog::AddMailFields(char const* title, int maxLength) {
  AddField(new StaticField(0, 0, 0, title));
  mailField = new ScrollingTextField(1, 0, 1, 16, maxLength, mailText, 0, 0, 1);
  AddField(mailField);
}

// mailText is the text AddMailFields gives the field, so it is loaded before the base class
// initializes.
void NetworkMailServerDialog::Initialize() {
  char host[64] = "";
  get_smtp_host(host);
  CopyField(mailText, sizeof mailText, host);
  FieldDialog::Initialize();
}

int NetworkMailServerDialog::Accept() {
  TrimName();
  char host[64];
  CopyField(host, sizeof host, mailField->Text());
  if (set_smtp_host(host, true) != 0) {
    Printf("SMTP host '%s' not stored", host);
    return Message("   INVALID", "   SMTP HOST", 0);
  }
  // The host is already stored here. With no FTP screen to go on to, the dialog finishes through
  // the base Accept.
  Dialog* next = NewNetworkFtpEnabledDialog(PopLevels() + 1);
  if (next == nullptr) return NetworkMailNameDialog::Accept();
  Push(next);
  return Continue();
}

// The half being edited goes to mailText and the other is kept in otherPart, so Accept can write
// both back. With "North;Leeds" and location set, typing "York" stores "North;York".
void NetworkMailSenderPartDialog::Initialize() {
  if (location)
    SplitSender(otherPart, mailText);
  else
    SplitSender(mailText, otherPart);
  FieldDialog::Initialize();
}

int NetworkMailSenderPartDialog::Accept() {
  TrimName();
  // Without a request, as emailInfo null means, only the mail account is updated.
  if (emailInfo != nullptr) {
    char* const part = location ? emailInfo->location : emailInfo->company;
    CopyField(part, location ? sizeof emailInfo->location : sizeof emailInfo->company,
              mailField->Text());
  }
  if (location) {
    StoreSender(otherPart, mailField->Text());
    Push(new NetworkMailReplyToDialog(emailInfo, PopLevels() + 1));
  } else {
    StoreSender(mailField->Text(), otherPart);
    Push(new NetworkMailFromLocDialog(emailInfo, PopLevels() + 1));
  }
  return Continue();
}

void NetworkMailReplyToDialog::Initialize() {
  mail_pop_account account{};
  if (get_pop_account(&account, 0) == 0) CopyField(mailText, sizeof mailText, account.reply_to);
  FieldDialog::Initialize();
}

int NetworkMailReplyToDialog::Accept() {
  TrimName();
  // A blank address is refused only within a request; without one it is accepted and clears the
  // stored address.
  if (emailInfo != nullptr && mailField->Text()[0] == '\0') {
    Printf("ReplyTo: Email address can't be blank");
    Push(new MessageDialog("  REPLY EMAIL  ", " CAN'T BE BLANK ", 0));
    return Continue();
  }
  mail_pop_account account{};
  // Reading the account first keeps its other settings when the reply address is written. A failed
  // read skips the storing but doesn't stop the chain.
  if (get_pop_account(&account, 0) == 0) {
    CopyField(account.reply_to, sizeof account.reply_to, mailField->Text());
    set_pop_account(&account, 0, true);
  }
  // With no request there is nothing to send, so the chain ends here.
  if (emailInfo == nullptr) return NetworkMailNameDialog::Accept();
  if (emailInfo->kind == 1)
    Push(new GetDealerNameDialog(emailInfo, PopLevels() + 1));
  else
    Push(new SendEmailDialog(emailInfo, PopLevels() + 1));
  return Continue();
}

void NetworkMailAddressDialog::Initialize() {
  CopyField(mailText, sizeof mailText, stored());
  FieldDialog::Initialize();
}

// Shared by the support and sales screens: stored and store are the getter and setter their
// constructors pass in, so a further address needs only another such pair.
int NetworkMailAddressDialog::Accept() {
  TrimName();
  store(mailField->Text());
  theController->DirtyState(4);
  return NetworkMailNameDialog::Accept();
}

NetworkMailSupportAddrDialog::NetworkMailSupportAddrDialog(int popLevels)
    : NetworkMailAddressDialog([] { return P()->SupportEmail(); },
                               [](char const* address) { P()->SupportEmail(address); }, popLevels) {
}

NetworkMailSalesAddrDialog::NetworkMailSalesAddrDialog(int popLevels)
    : NetworkMailAddressDialog([] { return P()->SalesEmail(); },
                               [](char const* address) { P()->SalesEmail(address); }, popLevels) {}
