// libcurl, loaded when a transfer first needs it.
#include "platform/http/CurlLibrary.h"

#include <dlfcn.h>

#include "platform/kernel/LoadedLibrary.h"

namespace platform::curl {

namespace {

Calls const* Load() {
  static Calls calls;
  void* const library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  decltype(&::curl_global_init) init = nullptr;
  bool const found = FindCall(library, "curl_global_init", &init) &&
                     FindCall(library, "curl_easy_init", &calls.easy_init) &&
                     FindCall(library, "curl_easy_setopt", &calls.easy_setopt) &&
                     FindCall(library, "curl_easy_perform", &calls.easy_perform) &&
                     FindCall(library, "curl_easy_getinfo", &calls.easy_getinfo) &&
                     FindCall(library, "curl_easy_cleanup", &calls.easy_cleanup) &&
                     FindCall(library, "curl_easy_strerror", &calls.easy_strerror) &&
                     FindCall(library, "curl_slist_append", &calls.slist_append) &&
                     FindCall(library, "curl_slist_free_all", &calls.slist_free_all);
  // Kept loaded for the rest of the run, as a linked library was.
  if (!found || init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &calls;
}

}  // namespace

Calls const* Library() {
  static Calls const* const loaded = Load();  // by the first caller alone
  return loaded;
}

}  // namespace platform::curl
