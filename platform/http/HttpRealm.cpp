// HTTP library facade: authentication realms (HTTP Basic).
#include "platform/http/HttpRealm.h"

#include <crypt.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

namespace {

bool SameBytes(const std::string& a, const std::string& b) {
  // Constant time over the longer text: the length alone tells nothing.
  size_t const n = a.size() > b.size() ? a.size() : b.size();
  // Unequal lengths must count by themselves: missing bytes are read as 0 below, so "ab" and "ab"
  // followed by a zero byte would otherwise compare equal.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    unsigned char const x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char const y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= x ^ y;
  }
  return diff == 0;
}

// Serves both to make a hash and to check one: crypt_r takes the method and salt from the start of
// setting, which may be a bare salt or a whole stored hash. An empty result means that it failed.
std::string Hash(const char* password, const char* setting) {
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* const out = crypt_r(password, setting, &data);
  if (out == nullptr || out[0] == '*') return std::string();
  // out can point into data, so the text is copied into the returned string before data goes away.
  return out;
}

std::string NewSalt() {
  static const char kChars[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  unsigned char raw[16] = {};
  int const fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t const n = ::read(fd, raw, sizeof raw);
    (void)n;
    ::close(fd);
  }
  std::string salt = "$6$";
  // 256 is a multiple of 64, so the remainder favours no character of the table.
  for (unsigned char const c : raw) salt += kChars[c % 64];
  return salt + "$";
}

// Collects six bits per character and emits a byte once eight are there. "TWE=" gives 19, 22 and
// 4: after 12 bits 'M' comes out, after the next six 'a', and the two bits left over are dropped.
// A character outside the alphabet makes the whole result empty.
std::string Base64Decode(const std::string& in) {
  std::string out;
  int bits = 0;
  unsigned value = 0;
  for (char const c : in) {
    int d;
    if (c >= 'A' && c <= 'Z')
      d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+')
      d = 62;
    else if (c == '/')
      d = 63;
    else if (c == '=')
      break;
    else
      return std::string();
    value = (value << 6) | unsigned(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((value >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

HTTPRealm::HTTPRealm(const char* name, const char* user, const char* password)
    : name_(name != nullptr ? name : ""), user_(user != nullptr ? user : "") {
  const char* const p = password != nullptr ? password : "";
  hash_ = IsHash(p) ? p : HashPassword(p);
}

// The trial hash settles doubtful cases: text that merely has the two dollar signs but that crypt
// refuses is taken as a password and hashed by the constructor.
bool HTTPRealm::IsHash(const char* value) {
  // A crypt hash is "$id$..."; anything else is the password itself.
  return value != nullptr && value[0] == '$' && std::strchr(value + 1, '$') != nullptr &&
         !Hash("", value).empty();
}

std::string HTTPRealm::HashPassword(const char* password) {
  return Hash(password != nullptr ? password : "", NewSalt().c_str());
}

bool HTTPRealm::Matches(const char* path) const {
  // The folder itself, asked for without its slash, is what is below it.
  std::string const folder = std::string(path) + "/";
  for (auto const& p : patterns_)
    if (match_pattern(p.c_str(), path) || match_pattern(p.c_str(), folder.c_str())) return true;
  return false;
}

bool HTTPRealm::Authenticates(const char* authorization) const {
  // An empty hash_ must be refused here: a failed Hash below is empty too, and the two would
  // compare equal.
  if (authorization == nullptr || hash_.empty()) return false;
  while (*authorization == ' ') ++authorization;
  if (strncasecmp(authorization, "Basic ", 6) != 0) return false;
  std::string const decoded = Base64Decode(authorization + 6);
  // The first colon divides the two, so a password may hold colons: "a:b:c" is user "a" with
  // password "b:c". Text that could not be decoded is empty and ends here as well.
  size_t const colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  std::string const user = decoded.substr(0, colon);
  std::string const password = decoded.substr(colon + 1);
  bool const userOk = SameBytes(user, user_);
  // Computed even when the user is wrong, so an unknown name does not return early and show itself
  // by a quicker answer.
  bool const passwordOk = SameBytes(Hash(password.c_str(), hash_.c_str()), hash_);
  return userOk && passwordOk;
}

// The first match in list order wins, so order matters where patterns overlap. The realm stays the
// list's own.
HTTPRealm* HTTPRealmList::FindRealm(const char* path) const {
  for (auto const& r : realms_)
    if (r->Matches(path)) return r.get();
  return nullptr;
}

// True means go on, with nothing sent; false means the 401 has already been sent and the caller
// must not answer again. A path that no realm matches is open to everyone.
bool HTTPRealmList::Authorize(HTTPRequest* request, const char* path) const {
  HTTPRealm* const realm = FindRealm(path);
  if (realm == nullptr) return true;
  if (realm->Authenticates(request->FindHeader("Authorization"))) return true;
  std::string name = realm->Name()[0] != '\0' ? realm->Name() : DefaultRealmName();
  // The realm name goes into a quoted string: no quotes or breaks in it.
  for (char& c : name)
    if (c == '"' || c == '\\' || c == '\r' || c == '\n') c = ' ';
  HTTPResponse response;
  response.SetHTMLMessage(401);
  response.SetHeader("WWW-Authenticate", ("Basic realm=\"" + name + "\"").c_str());
  request->SendResponse(&response);
  return false;
}
