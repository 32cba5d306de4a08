// The machine link's transmitter, as far as it drives its serial port.
#pragma once

class RTXCommPort;

class MorvuLinkTransmitter {
 public:
  explicit MorvuLinkTransmitter(RTXCommPort* port);

  // Waits without limit for room in the port's transmit ring: link packets
  // are never cut short. 0 when queued, -1 when the port refused it.
  int SendByte(unsigned char byte);

 private:
  RTXCommPort* port;
};
