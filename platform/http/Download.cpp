// An HTTP or HTTPS download into a host file, over libcurl.
#include "platform/http/Download.h"

#include <curl/curl.h>

#include <cstdio>

#include "platform/http/CurlLibrary.h"

namespace platform::http {

namespace {

// Shared by Download and WriteBody through CURLOPT_WRITEDATA; tooLarge records that the limit, not
// the disk, stopped the write.
struct Sink {
  FILE* file = nullptr;
  long limit = 0;
  long written = 0;
  bool tooLarge = false;
};

// A server that gives no length is held to the limit here.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t const n = size * count;
  // Checked before writing, so the file never passes the limit: with limit 100 and 90 written, 10
  // more bytes fit, while a piece of 11 is refused whole.
  if (sink->written + static_cast<long>(n) > sink->limit) {
    sink->tooLarge = true;
    // A count other than n makes libcurl abort the transfer with CURLE_WRITE_ERROR.
    return 0;
  }
  if (std::fwrite(data, 1, n, sink->file) != n) return 0;
  sink->written += static_cast<long>(n);
  return n;
}

}  // namespace

int Download(std::string const& url, std::string const& hostFile, long limit, long timeoutSeconds,
             std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  curl::Calls const* const lib = curl::Library();
  if (lib == nullptr) {
    *error = "libcurl cannot be loaded";
    return CURLE_FAILED_INIT;
  }
  Sink sink;
  sink.limit = limit;
  // Truncates a file already there; the return above, without libcurl, leaves it untouched.
  sink.file = std::fopen(hostFile.c_str(), "wbe");
  if (sink.file == nullptr) {
    *error = "cannot write " + hostFile;
    return CURLE_WRITE_ERROR;
  }
  CURL* curl = lib->easy_init();
  char reason[CURL_ERROR_SIZE] = "";
  int status = CURLE_FAILED_INIT;
  if (curl != nullptr) {
    lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // An answer of 400 or above becomes a failure status instead of an error page saved as the
    // download.
    lib->easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    lib->easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    status = lib->easy_perform(curl);
    lib->easy_cleanup(curl);
  }
  // fclose flushes buffered bytes, so a full disk may show only here; an earlier failure keeps its
  // own status.
  if (std::fclose(sink.file) != 0 && status == CURLE_OK) status = CURLE_WRITE_ERROR;
  // Replaces the plain write error that WriteBody's refusal caused, so it has to follow the
  // transfer.
  if (sink.tooLarge) status = kDownloadTooLarge;
  if (status != CURLE_OK) {
    *error = reason[0] != '\0' ? reason : lib->easy_strerror(static_cast<CURLcode>(status));
    std::remove(hostFile.c_str());
  }
  return status;
}

}  // namespace platform::http
