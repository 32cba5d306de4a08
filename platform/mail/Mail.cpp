// The mail kit: one message with an optional attachment sent to an SMTP server.
#include "platform/mail/Mail.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/http/CurlLibrary.h"

namespace platform::mail {

namespace {

// Send checks the server text, both addresses and the attachment size before it touches the
// network, builds the whole message in memory with Compose, and hands it to libcurl for one
// blocking SMTP session. A Transfer on Send's stack links the callbacks: ReadMessage feeds the
// message out, HearServer keeps the last reply line and flags answers that are not SMTP, and
// Progress turns that flag into an abort. The libcurl code, the SMTP response code and the flag
// together then pick the Result.
constexpr size_t kReplyLimit = 64 * 1024;                 // an answer longer is not SMTP
constexpr std::uintmax_t kAttachmentLimit = 32ull << 20;  // what a support mail may carry

// Addresses go unescaped into the envelope and the header lines, so whatever could end a line or
// close the angle brackets is refused. Beyond that and the length it asks only for an '@'
// somewhere.
bool PlainAddress(std::string const& a) {
  if (a.empty() || a.size() > 254 || a.find('@') == std::string::npos) return false;
  for (char c : a)
    if (c <= ' ' || c == '<' || c == '>' || c == '"' || c == 127) return false;
  return true;
}

// A header value: no line breaks, and no longer than a header line may be.
std::string Header(std::string const& value) {
  std::string s;
  for (char c : value)
    if (c != '\r' && c != '\n' && s.size() < 900) s.push_back(c);
  return s;
}

// Three bytes become four characters, with = for the bytes that a short last group lacks: the
// single byte M (0x4D) gives TQ==.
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
    // 76 characters make a full line, that is 19 groups or 57 input bytes. Exactly 57 bytes reset
    // the column here, so the check after the loop adds no second line break.
    if ((column += 4) >= 76) {
      out += "\r\n";
      column = 0;
    }
  }
  if (column != 0) out += "\r\n";
  return out;
}

// Lines end in CRLF. libcurl doubles a leading "." and ends the data itself.
std::string CrlfLines(std::string const& text) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
  }
  return out;
}

std::string Compose(Message const& m, std::string const& attachment) {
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
  if (m.attachment.empty())
    return head + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + CrlfLines(m.text);
  // The underscore is outside the Base64 alphabet, so the encoded attachment cannot contain the
  // boundary.
  std::string const boundary = "=_morvu24_" + std::to_string(now);
  std::string file = std::filesystem::path(m.attachment).filename().string();
  // The name goes inside a quoted header parameter, which a quote, a backslash or a line break
  // would end or alter.
  for (char& c : file)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < ' ') c = '_';
  head += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  // CrlfLines and Base64 both end non-empty output in CRLF, which puts the next boundary at the
  // start of a line, as MIME requires; for empty input the blank line after the part's headers
  // does so.
  return head + "--" + boundary + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
         CrlfLines(m.text) + "--" + boundary +
         "\r\nContent-Type: application/octet-stream\r\n"
         "Content-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"" +
         file + "\"\r\n\r\n" + Base64(attachment) + "--" + boundary + "--\r\n";
}

// One transfer's state, seen by libcurl's callbacks.
struct Transfer {
  std::string data;  // the message, read out by libcurl
  size_t sent = 0;
  std::string lastReply;  // the server's last line
  size_t heard = 0;
  bool notSmtp = false;  // a line that no SMTP server sends
};

size_t ReadMessage(char* to, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // sent never passes data.size(), so the subtraction cannot wrap. Once all is out n is 0, which
  // libcurl takes as the end of the upload.
  size_t const n = std::min(size * count, t->data.size() - t->sent);
  std::memcpy(to, t->data.data() + t->sent, n);
  t->sent += n;
  return n;
}

// Takes a bare code, or one followed by a space or hyphen: 250-SIZE passes, while HTTP/1.1 fails
// at its first letter and 2500 at its fourth character.
bool SmtpLine(std::string const& line) {
  if (line.size() < 3) return false;
  for (int i = 0; i < 3; i++)
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  int const code = std::stoi(line.substr(0, 3));
  return code >= 200 && code <= 599 && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

int HearServer(CURL*, curl_infotype type, char* text, size_t size, void* user) {
  if (type != CURLINFO_HEADER_IN) return 0;
  auto* t = static_cast<Transfer*>(user);
  std::string line(text, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  t->heard += size;
  if (!SmtpLine(line) || t->heard > kReplyLimit) t->notSmtp = true;
  t->lastReply = line;
  return 0;
}

// Stops the session as soon as the server is known not to speak SMTP.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->notSmtp ? 1 : 0;
}

}  // namespace

bool ParseHost(std::string const& text, std::string* host, int* port) {
  std::string name = text;
  *port = 25;
  // Text without a colon keeps port 25; mail:587 splits into mail and 587. An IPv6 address such as
  // ::1 is refused, since the name left before the last colon still holds one.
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

Result Send(std::string const& server, Message const& m, std::string* reply, int timeoutMs) {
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

  platform::curl::Calls const* const lib = platform::curl::Library();
  if (lib == nullptr) {
    *reply = "libcurl cannot be loaded";
    return kNoConnection;
  }
  CURL* curl = lib->easy_init();
  if (curl == nullptr) return kNoConnection;
  Transfer t;
  t.data = Compose(m, attachment);
  // The path names the domain the client greets with.
  std::string const url = "smtp://" + host + ":" + std::to_string(port) + "/morvu24";
  std::string const from = "<" + m.from + ">";
  curl_slist* rcpt = lib->slist_append(nullptr, ("<" + m.to + ">").c_str());
  // The limits set from this count whole seconds, so it rounds up: 1500 ms gives 2, and 0 still
  // gives 1.
  long const seconds = std::max(1, (timeoutMs + 999) / 1000);
  lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  lib->easy_setopt(curl, CURLOPT_NOPROXY, "*");
  lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  // libcurl does not copy the list, so it is freed only after easy_perform.
  lib->easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  lib->easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  lib->easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
  lib->easy_setopt(curl, CURLOPT_READDATA, &t);
  lib->easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.data.size()));
  lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
  lib->easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  lib->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  lib->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
  // The debug callback is called only in verbose mode; without it HearServer would hear nothing
  // and the reply would fall back to libcurl's own error text.
  lib->easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  lib->easy_setopt(curl, CURLOPT_DEBUGFUNCTION, HearServer);
  lib->easy_setopt(curl, CURLOPT_DEBUGDATA, &t);
  // Unless this is 0 libcurl never calls Progress, and a flagged session would run on.
  lib->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  lib->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  lib->easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  CURLcode const code = lib->easy_perform(curl);
  long response = 0;
  curl_off_t connected = 0;
  lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
  lib->easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
  lib->slist_free_all(rcpt);
  lib->easy_cleanup(curl);

  *reply = t.lastReply.empty() ? lib->easy_strerror(code) : t.lastReply;
  switch (code) {
    case CURLE_OK: return kSent;
    case CURLE_COULDNT_RESOLVE_HOST: return kBadHost;
    case CURLE_COULDNT_CONNECT: return kNoConnection;
    // A connect time of 0 means the time ran out before a connection stood; otherwise the server
    // was reached but the session stalled.
    case CURLE_OPERATION_TIMEDOUT: return connected == 0 ? kNoConnection : kProtocol;
    // An abort by Progress ends here as kProtocol, whatever number the bad line began with. A 550
    // from an SMTP server gives kRefused; a connection dropped after a 250 gives kProtocol.
    default: return !t.notSmtp && response >= 400 ? kRefused : kProtocol;
  }
}

}  // namespace platform::mail
