#include "sony/SonyTransceiver.h"

#include "RTXCommPort.h"
#include "iface/SonyTransport.h"

SonyTransceiver* theSonyTransceiver = nullptr;

namespace {

bool TransceiverEnabled() {
  return theSonyTransceiver != nullptr && theSonyTransceiver->IsEnabled();
}

}  // namespace

SonyTransceiver::SonyTransceiver(RTXCommPort* port) : port(port) {
  SonyInstallTransceiverEnabled(&TransceiverEnabled);
}

int SonyTransceiver::SendByte(unsigned char byte) {
  return port != nullptr ? port->SendByte(byte, -1) : 0;
}
