// MIDI byte-stream parsing: channel, system-common and real-time messages with running status.
#include "Drivers/midi/MIDIParser.h"

#include <new>

const signed char MIDI::msglen[16] = {0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 2, 2, 3, -1};
const signed char MIDI::sysmsglen[16] = {-1, 2, 3, 2, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1};

int MIDI::GetMessageLength(unsigned char status) {
  int const n = msglen[status >> 4];
  return n == -1 ? GetSystemMessageLength(status) : n;
}

int MIDI::GetSystemMessageLength(unsigned char status) {
  return status >= 0xF0 ? sysmsglen[status - 0xF0] : 0;
}

int MIDIMessage::GetLength() const {
  return status >= 0xF0 ? GetSystemMessageLength(status) : GetMessageLength(status);
}

SystemExclusive::SystemExclusive(unsigned short cap)
    : buffer(new (std::nothrow) unsigned char[cap ? cap : 1]), capacity(buffer ? cap : 0) {}

SystemExclusive::~SystemExclusive() { delete[] buffer; }

void SystemExclusive::PutSysByte(unsigned char b) {
  if (length < capacity) buffer[length++] = b;
}

void SystemExclusive::PutByte(unsigned char b) {
  PutSysByte(b);
  sum += b;
}

MIDIParser::MIDIParser(unsigned short sysexCapacity) : sysex(sysexCapacity) {}

MIDIParser::~MIDIParser() = default;

int MIDIParser::Parse(unsigned char b, MIDIMessage* out) {
  if (b < 0x80) return ParseDataByte(b, out);
  if (b >= 0xF0) return ParseSystemByte(b, out);
  ParseStatusByte(b);
  return 0;
}

void MIDIParser::ParseStatusByte(unsigned char s) {
  switch (GetMessageLength(s)) {
    case 2: state = 1; break;
    case 3: state = 2; break;
    default:
      state = 0;
      s = 0;
      break;
  }
  message.SetStatus(s);
}

int MIDIParser::ParseDataByte(unsigned char d, MIDIMessage* out) {
  switch (state) {
    case 1:  // the one data byte; the status runs on
    case 4:  // the quarter frame's one byte; nothing runs on
      message.SetByte1(d);
      if (state == 4) state = 0;
      break;
    case 2:
      message.SetByte1(d);
      state = 3;
      return 0;
    case 3:
      message.SetByte2(d);
      state = 2;
      break;
    case 5: sysex.PutByte(d); return 0;
    default: state = 0; return 0;
  }
  *out = message;
  return 1;
}

int MIDIParser::ParseSystemByte(unsigned char b, MIDIMessage* out) {
  switch (b) {
    case 0xF0:
      state = 5;
      sysex.Clear();
      sysex.PutEXC();
      return 0;
    case 0xF1:  // quarter frame: one data byte
    case 0xF2:  // song position: two
    case 0xF3:  // song select: one, the status running on
      message.SetStatus(b);
      state = b == 0xF1 ? 4 : b == 0xF2 ? 2 : 1;
      return 0;
    case 0xF7:
      if (state != 5) return 0;
      state = 0;
      sysex.PutEOX();
      out->SetStatus(0xF0);
      return 1;
    case 0xF6:
    case 0xF8:
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
      // Real-time bytes may sit inside a message; the one being built is untouched.
      out->SetStatus(b);
      return 1;
    default:  // F4, F5, FD, FF
      state = 0;
      return 0;
  }
}
