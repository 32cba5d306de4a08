// The tools' driver of the KP-4 remote, for when the recorder is not running.
#include "tools/RemoteBus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/serial/SerialPort.h"

namespace {

constexpr unsigned char kPoll = 0x90;
constexpr unsigned char kLcdHeader = 0xF2;
constexpr int kMaxPacket = 50;

struct KeyMapping {
  int byte;  // data byte: packet byte byte + 1
  int bit;
  char character;
};
constexpr KeyMapping validKeyMapping[] = {
    {10, 3, '\n'}, {20, 0, '\n'}, {16, 2, '\\'}, {23, 0, '<'}, {-1, 0, 0},
};

BSerialPort* port() {
  static BSerialPort thePort;
  return &thePort;
}

// Without a remote the tools still poll and write the LCD: the first byte
// that cannot go says why once, the rest are only counted.
bool portOpen = false;
long unsent = 0;

unsigned char pollByte = kPoll;
int expectedLength = kMaxPacket;
char lcdBuffer[33];
unsigned char lampBuffer[kMaxPacket];
int lampLength = kMaxPacket;
unsigned char packet[kMaxPacket];
unsigned char previous[kMaxPacket];

// What the LCD cannot show goes as what it can.
unsigned char LcdChar(char c) {
  switch (c) {
    case '\\': return ' ';
    case '`': return '[';
    case '~': return ']';
    default: return static_cast<unsigned char>(c);
  }
}

bool Bit(const unsigned char* p, int dataByte, int bit) {
  return ((p[dataByte + 1] >> bit) & 1) != 0;
}

}  // namespace

void InitDisplay() {
  pollByte = kPoll;
  expectedLength = kMaxPacket;
  std::memset(lcdBuffer, 0, sizeof lcdBuffer);
  std::memset(lampBuffer, 0x7F, sizeof lampBuffer);
  lampLength = kMaxPacket;
  std::memset(packet, 0, sizeof packet);
  std::memset(previous, 0, sizeof previous);
}

void RB_Init() {
  BSerialPort* const p = port();
  int32 const count = p->CountDevices();
  char name[32] = "";
  bool opened = false;
  for (int32 i = 0; i < count && !opened; ++i) {
    if (p->GetDeviceName(i, name, sizeof name) != B_OK) continue;
    p->SetFlowControl(0);
    opened = p->Open(name) > 0;
  }
  portOpen = opened;
  unsent = 0;
  if (!opened) {
    const char* const ports = std::getenv("MORVU_SERIAL_PORTS");
    if (ports == nullptr || ports[0] == '\0')
      std::printf("RB: no remote answered: MORVU_SERIAL_PORTS names no serial port\n");
    else
      std::printf("RB: no remote answered: no serial port of MORVU_SERIAL_PORTS (%s) opens\n",
                  ports);
    return;
  }
  std::printf("RB: Using serial port %s\n", name);
  p->SetDataRate(B_57600_BPS);
  p->SetDataBits(B_DATA_BITS_8);
  p->SetStopBits(B_STOP_BITS_1);
  p->SetParityMode(B_NO_PARITY);
  p->SetBlocking(true);
  p->SetTimeout(10000);
  InitDisplay();
}

void RB_Quit() {
  port()->Close();
  if (unsent > (portOpen ? 1 : 0))
    std::printf("RB: %ld %sbytes not sent to the remote\n", portOpen ? unsent - 1 : unsent,
                portOpen ? "more " : "");
  portOpen = false;
  unsent = 0;
}

void RembusSend(unsigned char byte) {
  if (port()->Write(&byte, 1) == 1) return;
  if (++unsent == 1 && portOpen)
    std::printf("ERROR sending byte %02x (the next are counted)\n", byte);
}

int RembusReceive(unsigned char* buffer, int length) {
  ssize_t const n = port()->Read(buffer, size_t(length));
  return n < 0 ? 0 : int(n);
}

void SendLED(unsigned char header, const unsigned char* data, int length) {
  RembusSend(header);
  for (int i = 0; i < length; ++i) RembusSend(data[i]);
}

void SendLCD(unsigned char header, const char* text) {
  RembusSend(header);
  for (const char* c = text; *c != '\0'; ++c) RembusSend(LcdChar(*c));
}

void RB_ShowMessage(const char* line1, const char* line2) {
  std::snprintf(lcdBuffer, sizeof lcdBuffer, "%-16.16s%-16.16s", line1 != nullptr ? line1 : "",
                line2 != nullptr ? line2 : "");
  SendLCD(kLcdHeader, lcdBuffer);
}

void GetReply() {
  unsigned char reply[kMaxPacket];
  int length = 0;
  while (length < expectedLength) {
    unsigned char byte;
    if (RembusReceive(&byte, 1) != 1) break;
    reply[length++] = byte;
  }
  if (length == 0) return;
  // A reply cut short leaves its tail on the line, and every later read
  // would start inside a reply: what is left goes with the bad packet, so
  // the next poll's reply is read from its first byte.
  if (reply[0] != pollByte) {
    std::printf("Unknown header type %02x\n", reply[0]);
    port()->ClearInput();
    return;
  }
  unsigned sum = 0;
  for (int i = 0; i < length; ++i) sum += reply[i];
  if ((sum & 0x7F) != 0) {
    std::printf("Invalid checksum\n");
    port()->ClearInput();
    return;
  }
  std::memcpy(packet, reply, size_t(length));
  if (length == expectedLength) return;
  // The remote has just been found: its first packet yields no key.
  expectedLength = length;
  if (length == 19) {
    std::printf("Detected Tandril KP-4\n");
    lampLength = 9;
  } else if (length == 27) {
    std::printf("Detected KP-4II\n");
    lampLength = 17;
  } else {
    std::printf("Unknown packet size %d\n", length);
  }
  std::memcpy(previous, packet, sizeof previous);
}

char KeyPressed() {
  char key = 0;
  for (const KeyMapping* k = validKeyMapping; k->byte >= 0; ++k) {
    if (k->byte + 1 >= kMaxPacket) continue;
    bool const now = Bit(packet, k->byte, k->bit);
    if (now != Bit(previous, k->byte, k->bit) && !now) key = k->character;
  }
  if (key == '<' && Bit(packet, 8, 6) && Bit(packet, 18, 5)) key = 0;
  std::memcpy(previous, packet, sizeof previous);
  return key;
}

char RB_GetKeypress() {
  RembusSend(pollByte);
  GetReply();
  return KeyPressed();
}

RB_State RB_GetState() { return {expectedLength, lampLength, lcdBuffer, unsent}; }
