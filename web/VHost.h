// The web server's virtual hosts: each maps a host name to a web root and
// carries its virtual resources (MIME types given to request paths by
// wildcard patterns) and its authentication realms.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/http/HttpRealm.h"
#include "platform/http/HttpText.h"

// The host used when a request names none or an unknown one.
extern const char* const kDEFAULT_HOST;

class VResource {
 public:
  static constexpr size_t kMimeTypeSize = 240;

  void AddPattern(const char* pattern) { patterns_.emplace_back(pattern); }
  // At most kMimeTypeSize - 1 characters are kept.
  void SetMimeType(const char* type);
  void SetReal(bool real) { real_ = real; }
  void AddExtra(const char* name, const char* value) { extras_.AddField(name, value); }
  // False when the real flag differs; else whether any pattern matches.
  bool Match(const char* path, bool real) const;

  const char* MimeType() const { return mimeType_; }
  bool IsReal() const { return real_; }
  // No settings field changes it; it goes to the modules with the request.
  bool SecondFlag() const { return secondFlag_; }
  FieldList* Extras() { return &extras_; }
  int32 CountPatterns() const { return int32(patterns_.size()); }

 private:
  std::vector<std::string> patterns_;
  FieldList extras_;
  char mimeType_[kMimeTypeSize] = "";
  bool real_ = false;
  bool secondFlag_ = true;
};

class VResList {
 public:
  virtual ~VResList() = default;
  // Takes the resource over.
  void AddVRes(VResource* resource) { resources_.emplace_back(resource); }
  // The MIME type of the first resource (in the order added) with that real
  // flag and a matching pattern, stored in *found; null when none matches.
  const char* MatchVRes(const char* path, bool real, VResource** found = nullptr) const;
  int32 CountVRes() const { return int32(resources_.size()); }
  VResource* VResAt(int32 i) const { return resources_[size_t(i)].get(); }

 private:
  std::vector<std::unique_ptr<VResource>> resources_;
};

class VHost : public VResList {
 public:
  VHost();
  void SetHost(const char* host) { host_ = host != nullptr ? host : ""; }
  void SetWebroot(const char* webroot) { webroot_ = webroot != nullptr ? webroot : ""; }
  const char* GetHost() const { return host_.c_str(); }
  const char* GetWebroot() const { return webroot_.c_str(); }
  HTTPRealmList* Realms() { return &realms_; }

 private:
  HTTPRealmList realms_;
  std::string host_;
  std::string webroot_;
};

class VHostsList {
 public:
  // Takes the host over.
  void AddVHost(VHost* host) { hosts_.emplace_back(host); }
  // The first host of that name, compared without regard to case.
  VHost* FindVHost(const char* name) const;
  const char* FindWebroot(const char* name) const;
  int32 CountVHosts() const { return int32(hosts_.size()); }
  VHost* VHostAt(int32 i) const { return hosts_[size_t(i)].get(); }

 private:
  std::vector<std::unique_ptr<VHost>> hosts_;
};
