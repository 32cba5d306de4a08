#include "link/MorvuLinkTransmitter.h"

#include "RTXCommPort.h"

MorvuLinkTransmitter::MorvuLinkTransmitter(RTXCommPort* port) : port(port) {}

int MorvuLinkTransmitter::SendByte(unsigned char byte) {
  return port != nullptr ? port->SendByte(byte, 0) : 0;
}
