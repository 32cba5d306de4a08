// HTTP library facade: authentication realms (HTTP Basic). A realm covers
// the request paths its patterns match and admits one user. The password is
// kept only as a crypt(3) hash: a value that is a hash already ("$id$...",
// as `openssl passwd -6` or mkpasswd print) is taken as it stands, any other
// is hashed (SHA-512, random salt) when the realm is made. Checks compare in
// constant time. A realm whose pattern covers everything below a folder
// ("secret/*") covers the folder itself ("secret") too.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/http/HttpRequest.h"

class HTTPRealm {
 public:
  HTTPRealm(const char* name, const char* user, const char* password);
  void AddPattern(const char* pattern) { patterns_.emplace_back(pattern); }
  const char* Name() const { return name_.c_str(); }
  const char* User() const { return user_.c_str(); }
  // The stored hash.
  const char* PasswordHash() const { return hash_.c_str(); }
  bool Matches(const char* path) const;
  // Whether the value is a crypt(3) hash this system can check against.
  static bool IsHash(const char* value);
  // A new hash of the password (SHA-512, random salt); empty on failure.
  static std::string HashPassword(const char* password);
  // Whether the "Authorization" value gives this realm's user and password.
  bool Authenticates(const char* authorization) const;

 private:
  std::string name_;
  std::string user_;
  std::string hash_;
  std::vector<std::string> patterns_;
};

class HTTPRealmList {
 public:
  void SetDefaultRealmName(const char* name) { defaultName_ = name != nullptr ? name : ""; }
  const char* DefaultRealmName() const { return defaultName_.c_str(); }
  void AddRealm(HTTPRealm* realm) { realms_.emplace_back(realm); }
  int32 CountRealms() const { return int32(realms_.size()); }
  HTTPRealm* RealmAt(int32 i) const { return realms_[size_t(i)].get(); }
  // The first realm whose pattern matches the path (no leading "/"), or null.
  virtual HTTPRealm* FindRealm(const char* path) const;
  // True when the path needs no credentials or the request brings the
  // right ones; otherwise sends 401 with the realm's challenge and returns
  // false.
  virtual bool Authorize(HTTPRequest* request, const char* path) const;
  virtual ~HTTPRealmList() = default;

 private:
  std::string defaultName_;
  std::vector<std::unique_ptr<HTTPRealm>> realms_;
};
