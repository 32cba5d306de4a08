#include "dialog/system/MorvuMail.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "RTXDebug.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Sockets.h"
#include "platform/storage/SystemPaths.h"

char const* const kDefaultSmtpHost = "smtp.morvu24.invalid";
char const* const kMailSettingsPath = "/boot/home/config/settings/Mail/morvu_mail";

namespace {

constexpr size_t kReplyLimit = 64 * 1024;                 // an answer longer is not SMTP
constexpr std::uintmax_t kAttachmentLimit = 32ull << 20;  // what a support mail may carry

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

// ---- the SMTP session ------------------------------------------------------------

class Session {
 public:
  explicit Session(int timeoutMs) : timeout(timeoutMs) {}
  ~Session() {
    if (fd >= 0) close(fd);
  }

  morvumail::Result Connect(std::string const& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string const service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
      return morvumail::kBadHost;
    morvumail::Result result = morvumail::kNoConnection;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (s < 0) continue;
      if (connect(s, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
        close(s);
        continue;
      }
      pollfd p{s, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      if (poll(&p, 1, timeout) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
          err == 0) {
        fd = s;
        result = morvumail::kSent;
        break;
      }
      close(s);
    }
    freeaddrinfo(found);
    return result;
  }

  // One reply: its code (200 to 599), or 0 when it is not SMTP or does not come.
  int Reply(std::string* text) {
    text->clear();
    for (;;) {
      std::string line;
      if (!ReadLine(&line)) return 0;
      if (text->size() + line.size() > kReplyLimit) return 0;
      *text += line + "\n";
      if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
          !std::isdigit(static_cast<unsigned char>(line[1])) ||
          !std::isdigit(static_cast<unsigned char>(line[2])))
        return 0;
      int const code = std::stoi(line.substr(0, 3));
      if (code < 200 || code > 599) return 0;
      if (line.size() == 3 || line[3] == ' ') return code;
      if (line[3] != '-') return 0;
    }
  }

  bool Write(std::string const& data) {
    size_t done = 0;
    while (done < data.size()) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, timeout) != 1) return false;
      ssize_t const n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Sends a command and wants a reply of the class (2 or 3).
  morvumail::Result Step(std::string const& command, int wanted, std::string* reply) {
    if (!command.empty() && !Write(command + "\r\n")) return morvumail::kProtocol;
    int const code = Reply(reply);
    if (code == 0) return morvumail::kProtocol;
    return code / 100 == wanted ? morvumail::kSent : morvumail::kRefused;
  }

 private:
  bool ReadLine(std::string* line) {
    for (;;) {
      size_t const end = buffer.find('\n');
      if (end != std::string::npos) {
        *line = buffer.substr(0, end);
        if (!line->empty() && line->back() == '\r') line->pop_back();
        buffer.erase(0, end + 1);
        return true;
      }
      if (buffer.size() > kReplyLimit) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, timeout) != 1) return false;
      char chunk[2048];
      ssize_t const n = recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  int fd = -1;
  int timeout;
  std::string buffer;
};

bool PlainAddress(std::string const& a) {
  if (a.empty() || a.size() > 254 || a.find('@') == std::string::npos) return false;
  for (char c : a)
    if (c <= ' ' || c == '<' || c == '>' || c == '"' || c == 127) return false;
  return true;
}

std::string Base64(std::string const& data) {
  static char const* const table =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t column = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
    out.push_back(table[(v >> 18) & 63]);
    out.push_back(table[(v >> 12) & 63]);
    out.push_back(i + 1 < data.size() ? table[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < data.size() ? table[v & 63] : '=');
    if ((column += 4) >= 76) {
      out += "\r\n";
      column = 0;
    }
  }
  if (column != 0) out += "\r\n";
  return out;
}

// Lines end in CRLF; a line that begins with "." gets a second one.
std::string DataLines(std::string const& text) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '.') out.push_back('.');
    out += line + "\r\n";
  }
  return out;
}

std::string Header(std::string const& value) { return OneLine(value.c_str(), 900); }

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

// ---- SMTP ------------------------------------------------------------------------

bool morvumail::ParseHost(std::string const& text, std::string* host, int* port) {
  std::string name = text;
  *port = 25;
  size_t const colon = text.rfind(':');
  if (colon != std::string::npos) {
    std::string const digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *port = std::stoi(digits);
    if (*port < 1 || *port > 65535) return false;
    name = text.substr(0, colon);
  }
  if (name.empty() || name.size() > 253) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  if (name.front() == '.' || name.front() == '-') return false;
  *host = name;
  return true;
}

morvumail::Result morvumail::Send(std::string const& server, Message const& m, std::string* reply,
                                  int timeoutMs) {
  std::string scratch;
  if (reply == nullptr) reply = &scratch;
  std::string host;
  int port = 0;
  if (!ParseHost(server, &host, &port)) return kBadHost;
  if (!PlainAddress(m.to) || !PlainAddress(m.from)) {
    *reply = "bad address '" + m.to + "' or '" + m.from + "'";
    return kBadMessage;
  }
  std::string attachment;
  if (!m.attachment.empty()) {
    std::error_code ec;
    std::uintmax_t const size = std::filesystem::file_size(m.attachment, ec);
    if (ec || size > kAttachmentLimit) {
      *reply = "attachment " + m.attachment + " unreadable or too large";
      return kBadMessage;
    }
    std::ifstream in(m.attachment, std::ios::binary);
    attachment.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return kBadMessage;
  }

  Session s(timeoutMs);
  Result r = s.Connect(host, port);
  if (r != kSent) return r;
  if ((r = s.Step("", 2, reply)) != kSent) return r;
  if ((r = s.Step("HELO morvu24", 2, reply)) != kSent) return r;
  if ((r = s.Step("MAIL FROM:<" + m.from + ">", 2, reply)) != kSent) return r;
  if ((r = s.Step("RCPT TO:<" + m.to + ">", 2, reply)) != kSent) return r;
  if ((r = s.Step("DATA", 3, reply)) != kSent) return r;

  char date[64] = "";
  time_t const now = time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  std::string head;
  std::string const name = Header(m.fromName);
  head += "From: " + (name.empty() ? "" : "\"" + name + "\" ") + "<" + m.from + ">\r\n";
  head += "To: <" + m.to + ">\r\n";
  head += "Subject: " + Header(m.subject) + "\r\n";
  head += std::string("Date: ") + date + "\r\n";
  head += "MIME-Version: 1.0\r\n";
  std::string data;
  if (m.attachment.empty()) {
    head += "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
    data = head + DataLines(m.text);
  } else {
    std::string const boundary = "=_morvu24_" + std::to_string(now);
    std::string file = std::filesystem::path(m.attachment).filename().string();
    for (char& c : file)
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < ' ') c = '_';
    head += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    data = head + "--" + boundary + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
           DataLines(m.text) + "--" + boundary +
           "\r\nContent-Type: application/octet-stream\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"" +
           file + "\"\r\n\r\n" + Base64(attachment) + "--" + boundary + "--\r\n";
  }
  if (!s.Write(data + ".\r\n")) return kProtocol;
  if ((r = s.Step("", 2, reply)) != kSent) return r;
  s.Step("QUIT", 2, &scratch);  // the message is taken already
  return kSent;
}

int MORVU_SendEmail(char* to, char* subject, char* from, char* body, char* attachment) {
  std::string const toText = to != nullptr ? to : "";
  std::string const subjectText = subject != nullptr ? subject : "";
  std::string const fromText = from != nullptr ? from : "";
  Printf("SendEmail(): From '%s'  To '%s'  Re '%s'", fromText.c_str(), toText.c_str(),
         subjectText.c_str());
  morvumail::Message m;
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
  morvumail::Result const r = morvumail::Send(host, m, &reply);
  if (r == morvumail::kBadHost || r == morvumail::kNoConnection)
    Printf("SendEmail(): Can't contact server '%s'--not sending message", host);
  else if (r != morvumail::kSent)
    Printf("SendEmail(): server '%s' failed (%d): '%s'", host, static_cast<int>(r),
           OneLine(reply.c_str(), 200).c_str());
  Printf("SendEmail(): Message %s", r == morvumail::kSent ? "sent" : "NOT sent--ERROR");
  return static_cast<int>(r);
}
