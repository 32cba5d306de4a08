// MIDI byte-stream parsing: channel, system-common and real-time messages
// with running status, and system-exclusive collection into a buffer.
#pragma once

#include <cstdint>

class MIDI {
 public:
  // By the high nibble of a status byte: 0 not a status, -1 see the system table.
  static const signed char msglen[16];
  // By status - F0; -1 is system exclusive (variable).
  static const signed char sysmsglen[16];

  static int GetMessageLength(unsigned char status);
  static int GetSystemMessageLength(unsigned char status);
};

class MIDIMessage : public MIDI {
 public:
  MIDIMessage() = default;
  MIDIMessage(MIDIMessage const&) = default;
  MIDIMessage& operator=(MIDIMessage const&) = default;

  void SetStatus(unsigned char value) { status = value; }
  void SetByte1(unsigned char value) { byte1 = value; }
  void SetByte2(unsigned char value) { byte2 = value; }
  unsigned char GetStatus() const { return status; }
  unsigned char GetByte1() const { return byte1; }
  unsigned char GetByte2() const { return byte2; }
  int GetLength() const;

 private:
  unsigned char status = 0;
  unsigned char byte1 = 0;
  unsigned char byte2 = 0;
  [[maybe_unused]] unsigned char byte3 = 0;
};

class TimedMIDIMessage : public MIDIMessage {
 public:
  void SetTime(unsigned long value) { time = static_cast<uint32_t>(value); }
  unsigned long GetTime() const { return time; }

 private:
  uint32_t time = 0;
};

class SystemExclusive : public MIDI {
 public:
  explicit SystemExclusive(unsigned short capacity);
  ~SystemExclusive();
  SystemExclusive(SystemExclusive const&) = delete;
  SystemExclusive& operator=(SystemExclusive const&) = delete;

  void Clear() {
    length = 0;
    sum = 0;
  }
  // Bytes beyond the capacity are dropped.
  void PutSysByte(unsigned char b);
  // A data byte: also counted in the sum.
  void PutByte(unsigned char b);
  void PutEXC() { PutSysByte(0xF0); }
  void PutEOX() { PutSysByte(0xF7); }
  unsigned short GetLength() const { return length; }
  unsigned short GetCapacity() const { return capacity; }
  unsigned char const* GetData() const { return buffer; }
  unsigned long GetSum() const { return sum; }

 private:
  unsigned char* buffer;
  unsigned short capacity;
  unsigned short length = 0;
  uint32_t sum = 0;
};

class MIDIParser : public MIDI {
 public:
  explicit MIDIParser(unsigned short sysexCapacity);
  virtual ~MIDIParser();
  MIDIParser(MIDIParser const&) = delete;
  MIDIParser& operator=(MIDIParser const&) = delete;

  // 1 when `out` received a complete message; a system-exclusive message
  // reports status F0 and stays in the parser's buffer (SysEx()).
  virtual int Parse(unsigned char b, MIDIMessage* out);

  SystemExclusive const& SysEx() const { return sysex; }
  int State() const { return state; }

  void ParseStatusByte(unsigned char s);
  int ParseSystemByte(unsigned char b, MIDIMessage* out);
  int ParseDataByte(unsigned char d, MIDIMessage* out);

 private:
  MIDIMessage message;
  SystemExclusive sysex;
  int state = 0;
};
