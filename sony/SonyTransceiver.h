// The Sony 9-pin transceiver, as far as it drives its serial port.
#pragma once

class RTXCommPort;

class SonyTransceiver {
 public:
  explicit SonyTransceiver(RTXCommPort* port);

  // Never waits: a reply that does not fit now is late anyway. 0 when
  // queued, -1 (the failure reported to the caller) when the ring is full.
  int SendByte(unsigned char byte);

  // The 9-pin machine control is switched on.
  bool IsEnabled() const { return enabled; }
  void Enabled(bool on) { enabled = on; }

 private:
  RTXCommPort* port;
  bool enabled = false;
};

// The machine's transceiver; null when there is none. SonyTransceiverEnabled
// (iface/SonyTransport.h) answers for it.
extern SonyTransceiver* theSonyTransceiver;
