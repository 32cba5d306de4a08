// The e-mail chain and the mail settings screens as a user meets them, the
// message read back from a real SMTP server (aiosmtpd) on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dialog/frame/Buttons.h"
#include "dialog/system/EmailDialogs.h"
#include "dialog/system/MorvuMail.h"
#include "dialog/system/tests/MailAttachment.h"
#include "dialog/system/tests/PanelTyping.h"
#include "model/Prefs.h"
#include "tests/support/Bytes.h"
#include "tests/support/LoopbackServer.h"
#include "dialog/tests/ScriptFixture.h"
#include "model/Prefs.h"
#include "platform/mail/Mail.h"
#include "tests/support/TempMachineRoot.h"
#include "dialog/tests/LcdRow.h"

namespace email_dialogs_test {

namespace {

using dialogtest::Pad;

// Drives the mail screens by key codes, reads the two LCD rows, and then checks what really came
// out: the files the SMTP peer writes, or the settings read back. StartSmtp has to come first in a
// sending test, because the peer's address and the folder Mail reads from are known only after it.
// The address then goes into the stored SMTP host, which the screens send through. Some tests call
// platform::mail::Send directly, where the exact result code or the raw message matters.
class EmailTest : public dialogtest::ScriptTest {
 protected:
  void SetUp() override {
    // The base set-up goes first: the machine root and the controller's preferences used below are
    // expected to be in place after it.
    ScriptTest::SetUp();
    // The fixture's machine root holds the mail settings and the peers' files.
    root.root = root.temp = platform::HostPaths::Root();
    // Two different addresses, so that a message sent to the wrong one shows up in the envelope or
    // the To line.
    theController->Prefs()->SalesEmail("sales@maker.test");
    theController->Prefs()->SupportEmail("support@maker.test");
  }

  // Leaves out ENTER, so a test can still look at the row while the text is in the field.
  void Type(std::string const& text) {
    for (unsigned code : systemtest::PanelKeys(text)) Key(code);
  }
  // The field's prompt shown, the text typed and entered.
  void Fill(std::string const& prompt, std::string const& text) {
    // A wrong prompt is noted but does not stop the typing. When a chain gets out of step, later
    // prompts fail too, and the first failure is the one to read.
    EXPECT_EQ(Row0(), Pad(prompt)) << "before typing " << text;
    Type(text);
    Key(Buttons::ENTER);
  }

  // The folder is made before the peer starts, so that it exists when the first message arrives.
  // False means the peer did not start, and the test should stop there.
  bool StartSmtp(char const* mode) {
    mail = root.temp + "/mail";
    std::filesystem::create_directories(mail);
    return smtp.Start(mode, mail, root.temp + "/smtp.port");
  }
  // Messages are numbered from 1: Mail(1, ".env") reads 1.env, the sender's line and then the
  // recipient's, and ".eml" gives the message itself.
  std::string Mail(int n, char const* ext) {
    return testsupport::ReadAll(mail + "/" + std::to_string(n) + ext);
  }

  testsupport::TempMachineRoot root;
  testsupport::SmtpTestServer smtp;
  std::string mail;
  // The dialogs are given its address. As a member it lives through TearDown, which a local of the
  // test body would not.
  EmailInfoType request{};
};

TEST_F(EmailTest, SalesRequestReachesTheServerWithReportAndDetails) {
  ASSERT_TRUE(StartSmtp("accept"));
  ASSERT_EQ(set_smtp_host(smtp.Address().c_str(), true), 0);
  // Kind 1 is the sales request: it goes to the sales address, asks for a call time and a dealer,
  // and insists on a reply address.
  request.kind = 1;
  std::strcpy(request.subject, "3.45 Software Upgrade Request");
  Show(new GetEmailInfoDialog(&request, 0));
  Fill("ENTER YOUR NAME:", "jane doe");
  Fill("PHONE NUMBER:", "555 123");
  Fill("BEST CALL TIME:", "mornings");
  Fill("COMPANY NAME:", "acme");
  Fill("LOCATION:", "oslo");
  EXPECT_EQ(Row0(), Pad("REPLY EMAIL:"));
  // ENTER on the empty field brings the notice and the next ENTER closes it; the Fill that follows
  // proves that the same prompt has come back.
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("  REPLY EMAIL  ")) << "a request needs a reply address";
  EXPECT_EQ(Row1(), Pad(" CAN'T BE BLANK "));
  Key(Buttons::ENTER);
  Fill("REPLY EMAIL:", "jane@acme.test");
  Fill("Qe DEALER NAME:", "music shop");
  EXPECT_EQ(Row0(), Pad("SEND EMAIL?"));
  EXPECT_EQ(Row1(), Pad("    NO    YES"));
  Key(Buttons::ENTER);  // YES is offered first
  EnterOn("REQUEST SENT", "PRESS ANY BUTTON");
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog()) << "the whole chain closes";

  std::string const envelope = Mail(1, ".env");
  // The reply address typed in the chain serves as the envelope's sender.
  EXPECT_EQ(envelope, "jane@acme.test\nsales@maker.test\n");
  std::string const message = Mail(1, ".eml");
  // Two different "From:" parts are looked for: the header with company and location joined by a
  // semicolon, and the text line with name and phone. Only presence is checked, not order.
  for (char const* part :
       {"To: <sales@maker.test>", "Subject: 3.45 Software Upgrade Request",
        "From: \"acme;oslo\" <jane@acme.test>", "From: jane doe, 555 123", "Company: acme",
        "Location: oslo", "Dealer: music shop", "Best Time to Call: mornings", "Software version",
        "Recording Engine", "CPU type", "Digital I/O 3"})
    EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
  // The settings the chain wrote are read again by the next screens.
  mail_pop_account account{};
  ASSERT_EQ(get_pop_account(&account, 0), 0);
  EXPECT_STREQ(account.real_name, "acme;oslo");
  EXPECT_STREQ(account.reply_to, "jane@acme.test");
}

TEST_F(EmailTest, SupportReportCarriesItsAttachmentAndNoSalesLines) {
  ASSERT_TRUE(StartSmtp("accept"));
  ASSERT_EQ(set_smtp_host(smtp.Address().c_str(), true), 0);
  mail_pop_account account{};
  // Stored before the chain opens, so that the company, location and reply fields come up filled
  // and ENTER alone accepts them.
  std::strcpy(account.real_name, "acme;oslo");
  std::strcpy(account.reply_to, "jane@acme.test");
  ASSERT_EQ(set_pop_account(&account, 0, true), 0);
  std::string zip;
  // Steps of 7 modulo 256 pass through all 256 byte values before repeating (i = 37 gives 259,
  // stored as 3). The 3000 bytes thus include zeros, CR and LF, which an attachment sent as plain
  // text would not survive.
  for (int i = 0; i < 3000; i++) zip.push_back(static_cast<char>(i * 7));
  root.WriteFile("logs.zip", zip);
  request.kind = 0;
  std::strcpy(request.subject, "Debug report");
  // The /boot prefix stands for the machine root, so this is the logs.zip just written through
  // root.
  std::strcpy(request.attachment, "/boot/logs.zip");
  Show(new GetEmailInfoDialog(&request, 0));
  Type("bo");
  Key(Buttons::ENTER);
  Type("1");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("COMPANY NAME:")) << "no best time for support";
  // The stored values show again (behind the cursor block on column 0).
  EXPECT_EQ(Row1().substr(1), Pad("acme").substr(1));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1().substr(1), Pad("oslo").substr(1));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row1().substr(1), Pad("jane@acme.test").substr(1));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("SEND EMAIL?")) << "no dealer for support";
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("REQUEST SENT"));

  std::string const message = Mail(1, ".eml");
  EXPECT_NE(message.find("To: <support@maker.test>"), std::string::npos);
  EXPECT_EQ(message.find("Dealer:"), std::string::npos);
  EXPECT_EQ(message.find("Best Time to Call:"), std::string::npos);
  // Python's own mail parser takes the attachment out again.
  std::string const eml = mail + "/1.eml";
  std::string const out = root.temp + "/attachment";
  ASSERT_EQ(systemtest::ExtractAttachment(eml, "logs.zip", out), 0) << message;
  EXPECT_EQ(testsupport::ReadAll(out), zip);
}

TEST_F(EmailTest, LinesThatBeginWithADotArriveWhole) {
  ASSERT_TRUE(StartSmtp("accept"));
  platform::mail::Message m;
  m.from = "a@b.test";
  m.fromName = "A\r\nBcc: x@y.test";
  m.to = "c@d.test";
  m.subject = "dots";
  // In SMTP a lone dot ends the message, so the sender doubles a leading dot and the server takes
  // one off: ".first" travels as "..first". Without this the text would stop at the second line.
  m.text = ".first\n.\n..two\nlast";
  std::string reply;
  ASSERT_EQ(platform::mail::Send(smtp.Address(), m, &reply, 5000), platform::mail::kSent) << reply;
  std::string const message = Mail(1, ".eml");
  // The match starts at the blank line after the headers, and it also shows bare line feeds turned
  // into CR LF and the last line given an ending.
  EXPECT_NE(message.find("\r\n\r\n.first\r\n.\r\n..two\r\nlast\r\n"), std::string::npos) << message;
  EXPECT_EQ(message.find("\nBcc:"), std::string::npos) << "a header value stays on its line";
  EXPECT_EQ(Mail(1, ".env"), "a@b.test\nc@d.test\n");
}

TEST_F(EmailTest, FailedSendsShowTheErrorAndCloseTheChain) {
  struct Case {
    char const* what;
    char const* mode;  // peer mode, or null for no peer
    char const* host;  // null: the peer's address
    int result;
  };
  Case const cases[] = {
      {"recipient refused", "refuse", nullptr, platform::mail::kRefused},
      {"a reply that is not SMTP", "garbage", nullptr, platform::mail::kProtocol},
      {"nothing listening", nullptr, "127.0.0.1:1", platform::mail::kNoConnection},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a peer of its own; in the last one it is never started, and the fixed host is
    // used.
    testsupport::SmtpTestServer peer;
    if (c.mode != nullptr) {
      mail = root.temp + "/mail-" + c.mode;
      std::filesystem::create_directories(mail);
      ASSERT_TRUE(peer.Start(c.mode, mail, mail + ".port"));
    }
    std::string const host = c.host != nullptr ? c.host : peer.Address();
    platform::mail::Message m;
    m.from = "a@b.test";
    m.to = "c@d.test";
    m.subject = "s";
    m.text = "t";
    // The code is checked on a direct send because the screen shows the same two lines for all
    // three failures.
    EXPECT_EQ(platform::mail::Send(host, m, nullptr, 5000), c.result);

    ASSERT_EQ(set_smtp_host(host.c_str(), true), 0);
    // Cleared for each round, which also sets kind 0, the support request.
    request = EmailInfoType{};
    SendEmailDialog* send = Show(new SendEmailDialog(&request, 0));
    (void)send;
    Key(Buttons::ENTER);
    Dismissed("ERROR SENDING", "EMAIL REQUEST");
  }
}

TEST_F(EmailTest, BadHostsAndAddressesAreRefusedBeforeAnythingIsSent) {
  platform::mail::Message m;
  m.from = "a@b.test";
  m.to = "c@d.test";
  // Among these are a leading dash, an empty port, a port above 65535 and one with a letter in it.
  for (char const* host : {"", "bad host", "-x", "host:", "host:99999", "host:2x", "a;b"})
    EXPECT_EQ(platform::mail::Send(host, m, nullptr, 1000), platform::mail::kBadHost) << host;
  // Passed on as it stands, this address would add a second recipient command to the SMTP session.
  m.to = "c@d.test>\r\nRCPT TO:<e@f.test";
  // Nothing is expected to listen on port 1, so kBadMessage instead of kNoConnection shows that
  // the address is checked before connecting.
  EXPECT_EQ(platform::mail::Send("127.0.0.1:1", m, nullptr, 1000), platform::mail::kBadMessage);
  EXPECT_NE(set_smtp_host("two words", true), 0);
  // No host stored: the maker's default is stored before the first send.
  char host[64] = "x";
  // Also shows that the refused "two words" was not stored.
  EXPECT_NE(get_smtp_host(host), 0);
  char to[] = "c@d.test", subject[] = "s", from[] = "f", body[] = "b";
  // The send fails, yet the default host it stored stays, as the next read shows.
  EXPECT_NE(MORVU_SendEmail(to, subject, from, body, nullptr), 0);
  ASSERT_EQ(get_smtp_host(host), 0);
  EXPECT_STREQ(host, kDefaultSmtpHost);
}

TEST_F(EmailTest, MailSettingsScreensStoreTheirValues) {
  // The SMTP host from the menu.
  Show(new NetworkMailServerDialog(0));
  Fill("SMTP HOST:", "bad host");
  EXPECT_EQ(Row0(), Pad("   INVALID")) << "a host name with a blank is refused";
  EXPECT_EQ(Row1(), Pad("   SMTP HOST"));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("SMTP HOST:"));
  manager->PopDialogs(1);
  Settle();
  char none[64] = "";
  EXPECT_NE(get_smtp_host(none), 0) << "nothing was stored";
  Show(new NetworkMailServerDialog(0));
  Type("mail.acme.test");
  Key(Buttons::ENTER);
  char host[64] = "";
  ASSERT_EQ(get_smtp_host(host), 0);
  EXPECT_STREQ(host, "mail.acme.test");
  EXPECT_EQ(Row0(), Pad("FTP SERVER:")) << "the interface chain goes on";
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
  // Support and sales addresses are preferences, each its own; trailing
  // blanks go.
  Prefs* const prefs = theController->Prefs();
  // Emptied so that the addresses from SetUp cannot be mistaken for stored input.
  prefs->SupportEmail("");
  prefs->SalesEmail("");
  struct Address {
    Dialog* (*open)();
    char const* title;
    char const* typed;
    char const* (Prefs::*stored)() const;
  };
  Address const addresses[] = {
      {[]() -> Dialog* { return new NetworkMailSupportAddrDialog(0); },
       "SUPPORT EMAIL:", "help@acme.test", &Prefs::SupportEmail},
      {[]() -> Dialog* { return new NetworkMailSalesAddrDialog(0); },
       "SALES EMAIL:", "buy@acme.test", &Prefs::SalesEmail},
  };
  for (Address const& address : addresses) {
    Show(address.open());
    EXPECT_EQ(Row0(), Pad(address.title));
    // The two blanks typed at the end must be missing from the stored value.
    Type(std::string(address.typed) + "  ");
    Key(Buttons::ENTER);
    EXPECT_STREQ((prefs->*address.stored)(), address.typed);
  }
  EXPECT_STREQ(prefs->SupportEmail(), "help@acme.test") << "the sales address is its own";
  // From the menu the chain company, location, reply address ends at the reply.
  Show(new NetworkMailFromDialog(nullptr, 0));
  EXPECT_EQ(Row0(), Pad("COMPANY NAME:"));
  Type("acme");
  EXPECT_EQ(Row1().substr(1), Pad("acme").substr(1));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("LOCATION:"));
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("REPLY EMAIL:"));
  Key(Buttons::ENTER);  // blank is accepted outside a request
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}

}  // namespace

}  // namespace email_dialogs_test
