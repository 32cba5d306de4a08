// An HTTP or HTTPS download into a host file, over libcurl: what the
// software update fetches its list and packages with.
#pragma once

#include <string>

namespace platform::http {

// Statuses beside 0 (done); the others are libcurl's (22: the server
// answered with an error, 28: timed out).
constexpr int kDownloadTooLarge = 63;

// Fetches url (http or https only, redirects followed within those) into
// hostFile, at most limit bytes, within timeoutSeconds. 0 when the whole
// body is there; else a status, the reason in *error, and no file left.
int Download(std::string const& url, std::string const& hostFile, long limit, long timeoutSeconds,
             std::string* error);

}  // namespace platform::http
