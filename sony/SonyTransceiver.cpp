#include "sony/SonyTransceiver.h"

#include "RTXCommPort.h"

SonyTransceiver* theSonyTransceiver = nullptr;

bool SonyTransceiverEnabled() {
  return theSonyTransceiver != nullptr && theSonyTransceiver->IsEnabled();
}

SonyTransceiver::SonyTransceiver(RTXCommPort* port) : port(port) {}

int SonyTransceiver::SendByte(unsigned char byte) {
  return port != nullptr ? port->SendByte(byte, -1) : 0;
}
