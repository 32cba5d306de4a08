// The smallest client of an iapc server: one request at a time on a reply
// port of its own, for the tools beside the server (its quit command).
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/OS.h"

class IapcClient {
 public:
  // The server's port by name; InitCheck says whether it was found.
  explicit IapcClient(const char* serverName);
  ~IapcClient();
  IapcClient(const IapcClient&) = delete;
  IapcClient& operator=(const IapcClient&) = delete;

  status_t InitCheck() const { return fServer >= 0 && fReply >= 0 ? B_OK : B_NAME_NOT_FOUND; }
  // Sends code with payload (the reply port and trailer are added) and
  // collects the whole reply; B_BAD_PORT_ID when the server went away.
  status_t Call(int32 code, const std::vector<uint8>& payload, std::vector<uint8>* reply);
  // The id of a signature, -1 when the server has none.
  int32 FunctionId(const char* signature);

 private:
  port_id fServer;
  port_id fReply;
  int32 fChunk = 2048;
};
