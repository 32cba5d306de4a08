// E-mail from the recorder: the mail settings (SMTP host, the sender's name
// and reply address) kept in the machine root; the message goes out through
// the mail kit (platform/mail/Mail.h). The support e-mail and the debug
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
