// libcurl, loaded when a transfer first needs it: most runs make none, and
// linked in, its twenty-odd libraries were loaded at every start.
#pragma once

#include <curl/curl.h>

namespace platform::curl {

// The calls the recorder makes, looked up in the loaded library.
struct Calls {
  decltype(&::curl_easy_init) easy_init;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  decltype(&::curl_easy_perform) easy_perform;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// The library, loaded and initialised once (curl_global_init); null when
// it cannot be loaded or lacks a call.
Calls const* Library();

}  // namespace platform::curl
