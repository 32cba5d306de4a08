// E-mail from the recorder: the mail settings (SMTP host, the sender's name
// and reply address) kept in the machine root, and a small SMTP client that
// sends a text with an optional attachment. The support e-mail and the debug
// reports both send through MORVU_SendEmail.
#pragma once

#include <string>

// The maker's SMTP host, stored the first time none is set.
extern char const* const kDefaultSmtpHost;
// Where the settings live (a system path in the machine root).
extern char const* const kMailSettingsPath;

// The sender's account: a name, the sender's real name (company and
// location joined by ";") and the reply address.
struct mail_pop_account {
  char pop_name[128];
  char real_name[128];
  char reply_to[128];
};

// The SMTP host ("name" or "name:port"; 64 bytes). 0, or -1 when none is
// stored (host then empty).
int get_smtp_host(char* host);
// 0, or -1 when the host holds blanks or control characters or the
// settings cannot be written.
int set_smtp_host(char const* host, bool save);
// Account 0 only. 0, or -1 (empty account then).
int get_pop_account(mail_pop_account* account, long index);
int set_pop_account(mail_pop_account const* account, long index, bool save);

// Sends subject and body (the content begins "From: <from>") to the address;
// attachment is a file path or null. 0 when the server took the message,
// else nonzero; the reason is logged.
int MORVU_SendEmail(char* to, char* subject, char* from, char* body, char* attachment);

namespace morvumail {

// What one SMTP session reports: 0 sent, else the step that failed.
enum Result {
  kSent = 0,
  kBadHost = 1,       // the host text does not parse or does not resolve
  kNoConnection = 2,  // nothing answers there
  kRefused = 3,       // the server answered with an error
  kProtocol = 4,      // an answer that is not SMTP, or none in time
  kBadMessage = 5,    // an address or attachment that cannot be sent
};

struct Message {
  std::string from;      // envelope and header sender address
  std::string fromName;  // header display name
  std::string to;
  std::string subject;
  std::string text;
  std::string attachment;  // file path, empty for none
};

// Splits "name[:port]" (port 25 by default). False when it does not parse.
bool ParseHost(std::string const& text, std::string* host, int* port);
// One SMTP session. timeoutMs bounds each wait for the server.
Result Send(std::string const& server, Message const& message, std::string* reply,
            int timeoutMs = 10000);

}  // namespace morvumail
