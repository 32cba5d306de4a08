// The mail kit: one message with an optional attachment sent to an SMTP
// server, over libcurl's SMTP. The recorder's mail settings and the support
// e-mail live above it (dialog/system/MorvuMail.h).
#pragma once

#include <string>

namespace platform::mail {

// What one SMTP session reports: 0 sent, else the step that failed.
enum Result {
  kSent = 0,
  kBadHost = 1,       // the host text does not parse or does not resolve
  kNoConnection = 2,  // nothing answers there
  kRefused = 3,       // the server answered with an error
  kProtocol = 4,      // an answer that is not SMTP, or none in time
  kBadMessage = 5,    // an address or attachment that cannot be sent
};

struct Message {
  std::string from;      // envelope and header sender address
  std::string fromName;  // header display name
  std::string to;
  std::string subject;
  std::string text;
  std::string attachment;  // host file path, empty for none
};

// Splits "name[:port]" (port 25 by default). False when it does not parse.
bool ParseHost(std::string const& text, std::string* host, int* port);
// One SMTP session. timeoutMs bounds the connection and each wait for the
// server; reply (may be null) gets what the server said last.
Result Send(std::string const& server, Message const& message, std::string* reply,
            int timeoutMs = 10000);

}  // namespace platform::mail
