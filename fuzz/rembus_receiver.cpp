// Feeds bytes off the remote bus to its receiver, as its task hands over
// what the line gave: the front panel's and the KP-4's answers framed by
// their header bytes, checked and turned into key and wheel events, then
// the bus falls idle. The sanitizers catch what a frame makes a decoder
// read or write out of bounds.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzRuntime.h"
#include "rembus/RemoteBusReceiver.h"

namespace {

long M_events = 0;

int Count(unsigned type, unsigned button, unsigned, unsigned, int) {
  M_events += type + button > 0 ? 1 : 0;
  return 0;
}

RemoteBusReceiver* Receiver() {
  static RemoteBusReceiver* receiver = [] {
    fuzzsupport::StartVirtualRuntime("rbus");
    REMBUS_EventHook(&Count);
    // No port: the test is the receiver's task.
    return new RemoteBusReceiver(nullptr);
  }();
  return receiver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  RemoteBusReceiver* rx = Receiver();
  unsigned const before = rx->ChecksumErrors() + rx->ProtocolErrors();
  rx->HandleBytes(data, static_cast<long>(size));
  rx->TimeOut();
  if (rx->ChecksumErrors() + rx->ProtocolErrors() < before) std::abort();
  rx->Reset();
  return 0;
}
