// The smallest client of an iapc server: one request at a time on a reply port of its own.
#include "remfold/usfs/IapcClient.h"

#include <cstring>

#include "remfold/usfs/Iapc.h"

// Sends a request to a named server port and gathers the answer on a reply port that lives as long
// as the object. Call frames the payload, cuts it into chunks where needed, then reads until the
// final reply message; FunctionId is one such Call. Replies carry nothing that ties them to a
// request, so calls on one object must not overlap.
IapcClient::IapcClient(const char* serverName) : fServer(find_port(serverName)), fReply(-1) {
  if (fServer < 0) return;
  port_info info;
  // A chunk must exceed the 7 header bytes, or the continuation loop in Call would never advance.
  if (get_port_info(fServer, &info) == B_OK && info.capacity > int32(kIapcChunkHeader))
    fChunk = info.capacity;
  fReply = create_port(kIapcPortCapacity, "iapc reply");
}

IapcClient::~IapcClient() {
  if (fReply >= 0) delete_port(fReply);
}

status_t IapcClient::Call(int32 code, const std::vector<uint8>& payload,
                          std::vector<uint8>* reply) {
  if (InitCheck() != B_OK) return InitCheck();
  std::vector<uint8> block(4 + payload.size() + kIapcTrailer, 0);
  iapc_put_int32(block.data(), fReply);
  if (!payload.empty()) memcpy(block.data() + 4, payload.data(), payload.size());
  size_t const chunk = size_t(fChunk);
  status_t status;
  if (block.size() <= chunk) {
    status = write_port(fServer, code, block.data(), block.size());
  } else {
    // A negative code announces more chunks. With fChunk 2048, a payload of 4093 bytes makes a
    // block of 4100, sent as messages of 2048, 2048 and 18 bytes; the last carries the positive
    // code.
    status = write_port(fServer, -code, block.data(), chunk);
    size_t at = chunk;
    std::vector<uint8> message(chunk);
    while (status == B_OK && at < block.size()) {
      size_t const n = std::min(chunk - kIapcChunkHeader, block.size() - at);
      iapc_put_int32(message.data(), fReply);
      memcpy(message.data() + kIapcChunkHeader, block.data() + at, n);
      at += n;
      status = write_port(fServer, at < block.size() ? -code : code, message.data(),
                          kIapcChunkHeader + n);
    }
  }
  if (status != B_OK) return status;
  reply->clear();
  for (;;) {
    ssize_t const size = port_buffer_size_etc(fReply, B_RELATIVE_TIMEOUT, 10000);
    // Each 10 ms without a message, the server's port is looked up again: a slow server is waited
    // for, a vanished one ends the call.
    if (size == B_TIMED_OUT) {
      port_info info;
      if (get_port_info(fServer, &info) != B_OK) return B_BAD_PORT_ID;
      continue;
    }
    if (size < 0) return status_t(size);
    std::vector<uint8> message(size_t(size) + 1);
    int32 replyCode = 0;
    ssize_t const got = read_port(fReply, &replyCode, message.data(), size_t(size));
    if (got < 0) return status_t(got);
    reply->insert(reply->end(), message.begin(), message.begin() + got);
    if (replyCode >= 0) return B_OK;
  }
}

int32 IapcClient::FunctionId(const char* signature) {
  std::vector<uint8> payload(signature, signature + strlen(signature) + 1);
  std::vector<uint8> reply;
  // A failed call also gives -1, so that result alone does not prove the signature unknown.
  if (Call(kIapcGetFunctionId, payload, &reply) != B_OK || reply.size() < 4) return -1;
  return iapc_get_int32(reply.data());
}
