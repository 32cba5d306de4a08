// libFuzzer target: the web server's settings file, as any text a user may
// leave there, and the request-path decoding and patterns it feeds.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/http/HttpText.h"
#include "web/PWApp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (FILE* file = fmemopen(text.data(), text.size() == 0 ? 1 : text.size(), "r")) {
    PW_ReadSettings(file, [](int32, VHostsList* hosts, int32) {
      std::unique_ptr<VHostsList> owned(hosts);
      for (int32 i = 0; i < owned->CountVHosts(); ++i) owned->VHostAt(i)->MatchVRes("a/b.c", true);
    });
    std::fclose(file);
  }
  char decoded[4096];
  std::string const path = text.substr(0, text.find('\0'));
  uri_unescape_str(decoded, path.c_str(), sizeof decoded);
  size_t const half = path.size() / 2;
  match_pattern(path.substr(0, half).c_str(), path.substr(half).c_str());
  return 0;
}
