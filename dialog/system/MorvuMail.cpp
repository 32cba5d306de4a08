// E-mail from the recorder: the mail settings (SMTP host, the sender's name and reply address).
#include "dialog/system/MorvuMail.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "RTXDebug.h"
#include "platform/mail/Mail.h"
#include "platform/storage/SystemPaths.h"

char const* const kDefaultSmtpHost = "smtp.morvu24.invalid";
char const* const kMailSettingsPath = "/boot/home/config/settings/Mail/morvu_mail";

namespace {

std::mutex M_settingsLock;

using Settings = std::map<std::string, std::string>;

Settings ReadSettings() {
  Settings s;
  std::ifstream in(platform::SystemPaths::ToHost(kMailSettingsPath));
  std::string line;
  while (std::getline(in, line)) {
    size_t const eq = line.find('=');
    if (eq == std::string::npos) continue;
    s[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return s;
}

bool WriteSettings(Settings const& s) {
  std::string const path = platform::SystemPaths::ToHost(kMailSettingsPath);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string const temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return false;
    for (auto const& [key, value] : s) out << key << '=' << value << '\n';
    if (!out.flush()) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

// A value for one line of the settings or one header: no line breaks.
std::string OneLine(char const* text, size_t limit) {
  std::string s;
  for (char const* p = text; p != nullptr && *p != '\0' && s.size() < limit; p++)
    if (*p != '\r' && *p != '\n') s.push_back(*p);
  return s;
}

void Copy(char* to, size_t size, std::string const& from) {
  std::snprintf(to, size, "%s", from.c_str());
}

}  // namespace

// ---- the mail settings ------------------------------------------------------------

int get_smtp_host(char* host) {
  std::lock_guard<std::mutex> hold(M_settingsLock);
  Settings const s = ReadSettings();
  auto const it = s.find("smtp_host");
  Copy(host, 64, it != s.end() ? it->second : "");
  return it != s.end() && !it->second.empty() ? 0 : -1;
}

int set_smtp_host(char const* host, bool save) {
  std::string const text = OneLine(host, 63);
  for (char c : text)
    if (c <= ' ' || c == 127) return -1;
  if (!save) return 0;
  std::lock_guard<std::mutex> hold(M_settingsLock);
  Settings s = ReadSettings();
  s["smtp_host"] = text;
  return WriteSettings(s) ? 0 : -1;
}

int get_pop_account(mail_pop_account* account, long index) {
  std::memset(account, 0, sizeof *account);
  if (index != 0) return -1;
  std::lock_guard<std::mutex> hold(M_settingsLock);
  Settings const s = ReadSettings();
  auto value = [&s](char const* key) {
    auto const it = s.find(key);
    return it != s.end() ? it->second : std::string();
  };
  Copy(account->pop_name, sizeof account->pop_name, value("pop_name"));
  Copy(account->real_name, sizeof account->real_name, value("real_name"));
  Copy(account->reply_to, sizeof account->reply_to, value("reply_to"));
  return 0;
}

int set_pop_account(mail_pop_account const* account, long index, bool save) {
  if (index != 0) return -1;
  if (!save) return 0;
  std::lock_guard<std::mutex> hold(M_settingsLock);
  Settings s = ReadSettings();
  s["pop_name"] = OneLine(account->pop_name, 127);
  s["real_name"] = OneLine(account->real_name, 127);
  s["reply_to"] = OneLine(account->reply_to, 127);
  return WriteSettings(s) ? 0 : -1;
}

int MORVU_SendEmail(char* to, char* subject, char* from, char* body, char* attachment) {
  std::string const toText = to != nullptr ? to : "";
  std::string const subjectText = subject != nullptr ? subject : "";
  std::string const fromText = from != nullptr ? from : "";
  Printf("SendEmail(): From '%s'  To '%s'  Re '%s'", fromText.c_str(), toText.c_str(),
         subjectText.c_str());
  platform::mail::Message m;
  m.to = toText;
  m.subject = subjectText;
  m.text = "From: " + fromText + "\n" + (body != nullptr ? body : "") + "\n";
  if (attachment != nullptr && attachment[0] != '\0') {
    m.attachment = platform::SystemPaths::ToHost(attachment);
    Printf("SendEmail(): Attachment '%s'", attachment);
  }
  mail_pop_account account{};
  get_pop_account(&account, 0);
  m.from = account.reply_to[0] != '\0' ? account.reply_to : "morvu24@localhost";
  m.fromName = account.real_name;

  char host[64] = "";
  if (get_smtp_host(host) != 0 || host[0] == '\0') {
    Copy(host, sizeof host, kDefaultSmtpHost);
    Printf("SendEmail(): Setting SMTP host to '%s'", host);
    set_smtp_host(host, true);
  }
  std::string reply;
  platform::mail::Result const r = platform::mail::Send(host, m, &reply);
  if (r == platform::mail::kBadHost || r == platform::mail::kNoConnection)
    Printf("SendEmail(): Can't contact server '%s'--not sending message", host);
  else if (r != platform::mail::kSent)
    Printf("SendEmail(): server '%s' failed (%d): '%s'", host, static_cast<int>(r),
           OneLine(reply.c_str(), 200).c_str());
  Printf("SendEmail(): Message %s", r == platform::mail::kSent ? "sent" : "NOT sent--ERROR");
  return static_cast<int>(r);
}
